// The threads of units that run at once (the scan's probes, flash --all's flashes).
//
// A thread the system cannot create (std::system_error: out of threads or memory) never
// ends the process while other units are mid-upload: its unit's work is kept and runs on
// the calling thread once every other thread has started, before all are joined.
#pragma once
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

class UnitThreads {
public:
    using Body = std::function<void()>;
    // Starts a thread for a body; throws std::system_error when the system cannot.
    using Starter = std::thread (*)(Body body);

    explicit UnitThreads(Starter starter = StartThread) : starter_(starter) {}
    ~UnitThreads() { RunRestAndJoin(); }
    UnitThreads(const UnitThreads&) = delete;
    UnitThreads& operator=(const UnitThreads&) = delete;

    // Starts the body on a thread of its own, or keeps it for the calling thread.
    void Add(Body body);
    // Runs the kept bodies here, one after the other, then joins every thread. Returns
    // how many ran here.
    size_t RunRestAndJoin();

    static std::thread StartThread(Body body) { return std::thread(std::move(body)); }

private:
    Starter starter_;
    std::vector<std::thread> threads_;
    std::vector<Body> kept_;
};
