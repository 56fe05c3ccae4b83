/*
 * Turns a device kind and a version triple into the fixed strings both programs print, by filling
 * fixed-size buffers through the link's DescribeDevice and the version formatter, then copying
 * them into std::string.
 */
#include "device_text.h"

#include <cstdio>

#include "device_link.h"
#include "version_text.h"

namespace {

constexpr size_t MODEL_TEXT_CAPACITY = 64;

}  // namespace

std::string KindText(DeviceKind kind) {
    // The link's description leaves the text alone for a kind it cannot name.
    char model[MODEL_TEXT_CAPACITY] = "unknown model";
    DeviceLink::DescribeDevice(kind, nullptr, model, sizeof model);
    char code[32];
    // The kind is printed in hex with at least two uppercase digits, so a small kind shows with a
    // leading zero.
    std::snprintf(code, sizeof code, " (kind 0x%02X)", static_cast<unsigned>(kind));
    return std::string(model) + code;
}

std::string ModelName(DeviceKind kind) {
    // Starts empty, so a kind that DescribeDevice leaves alone comes back as an empty string
    // rather than a placeholder.
    char model[MODEL_TEXT_CAPACITY] = "";
    DeviceLink::DescribeDevice(kind, nullptr, model, sizeof model);
    return model;
}

std::string VersionText(const VersionTriple& version) {
    char text[VERSION_TEXT_CAPACITY];
    FormatVersionText(version, text, sizeof text);
    return text;
}
