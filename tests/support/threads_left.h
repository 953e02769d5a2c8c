// What a test program's end looks for before it returns: threads still in /proc/self/task. Qt's
// threads are detached, so one that a pool has joined leaves a moment later, still holding its
// thread data; were the program to exit then, LeakSanitizer's exit check would report that data
// as leaked (or crash reading the ending thread's stack).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace lorvex::testing {

// Waits up to `grace` for every thread but the calling one, except those whose name starts with
// `ignoredPrefix` (when not empty), to leave; the names of those still there, each followed by a
// space ("" when none is).
std::string threadsLeftAfter(std::chrono::steady_clock::duration grace, std::string_view ignoredPrefix = {});

}  // namespace lorvex::testing
