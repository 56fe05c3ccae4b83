#include "unit_threads.h"

#include <system_error>

void UnitThreads::Add(Body body) {
    // Room first: a started thread must never be dropped unjoined by a failed push_back.
    threads_.reserve(threads_.size() + 1);
    try {
        threads_.push_back(starter_(body));
    } catch (const std::system_error&) {
        kept_.push_back(std::move(body));
    }
}

size_t UnitThreads::RunRestAndJoin() {
    const size_t here = kept_.size();
    for (Body& body : kept_) body();
    kept_.clear();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
    threads_.clear();
    return here;
}
