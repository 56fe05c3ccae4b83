// check IMAGE: the image check, offline.
#include "commands.h"
#include "image_report.h"
#include "screen_text.h"

int RunCheck(const RunContext& context) {
    const Output& out = context.out;
    const std::string& path = context.options.imagePath;
    // The summary is read once; the printed lines, the JSON fields and the exit code all come from
    // this one reading of the file.
    const ImageSummary summary = ReadImageSummary(path.c_str());
    out.Say("Image:           " + VisibleText(path));
    for (const std::string& line : ImageSummaryLines(summary)) out.Say(line);

    JsonLine extra;
    extra.Add("image", path);
    AddImageFields(extra, summary);
    // Only a Good verdict exits with Success; any other verdict gives BadImage.
    const ExitCode exit = summary.verdict == ImageVerdict::Good ? ExitCode::Success : ExitCode::BadImage;
    return out.Finish("check", exit, CheckHeadline(summary), ImageProblem(summary, path), extra);
}
