#pragma once
// The moments between a save's steps where another user or program may act. The save looks at a
// name (fstatat, without following a link) before it acts on it: the test program's fstatat
// runs a test's callback once, at the next look at a name that matches, just before the look or
// just after it. Holds on the thread that set it, while the object lives.

#include <functional>
#include <string>

#include "tests/support/descriptor_path.h"

class AtNextLook {
public:
    enum class Moment { Before, After };
    // Whether the look at `name` in the open folder `folder` is the one awaited.
    using Matches = std::function<bool(int folder, const char* name)>;
    // Gets the path looked at.
    using Act = std::function<void(const std::string& path)>;

    AtNextLook(Matches matches, Moment moment, Act act);
    ~AtNextLook();
    AtNextLook(const AtNextLook&) = delete;
    AtNextLook& operator=(const AtNextLook&) = delete;

    // The look at `name`. A save's first look at its file's name comes after the walk to it and
    // before the file is opened.
    static Matches Name(const std::string& name);
    // The look at a save's temporary file (a regular file at a ".saving-" name): the check that
    // the name still holds it, just before it is put in place by that name.
    static Matches TemporaryFile();

private:
    Matches matches_;
    Moment moment_;
    Act act_;
    friend struct AtNextLookCall;
};
