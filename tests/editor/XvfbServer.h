#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

namespace editortest
{
/** A virtual X server of our own on a free display, named in DISPLAY for this process
    and every program it starts. Stopped on destruction, when the old DISPLAY returns. */
class XvfbServer
{
public:
    /** Throws std::runtime_error when the server does not come up. */
    XvfbServer (int width, int height);
    ~XvfbServer();

    XvfbServer (const XvfbServer&) = delete;
    XvfbServer& operator= (const XvfbServer&) = delete;

    const std::string& displayName() const noexcept { return name; }

private:
    std::unique_ptr<ChildProcess> server;
    std::string name;
    std::string previousDisplay;
    bool hadDisplay = false;
};
} // namespace editortest
