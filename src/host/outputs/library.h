// Shared libraries opened at run time, by their versioned names, and a table of their
// functions looked up in them: what the video writer and the window use to open FFmpeg
// and SDL2 only when a run asks for them.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace host {

// One function to look up: the place of its library in the list of names, and its name.
struct LibraryFunction {
    std::size_t library;
    const char* name;
};

// What a missing piece is said as, on one line: a library that cannot be opened is
// `unopened` and the loader's reason; a missing function is `lacking`, the library's
// name, `hasNo` and the function's name.
struct LibraryWords {
    const char* unopened;
    const char* lacking;
    const char* hasNo;
};

// Opens the libraries named, in order (each after those it depends on), then looks up
// every function; their addresses in *addresses, in the order of `functions`. False,
// with one line in *error, when a library or one of the functions cannot be found. A
// library once opened stays open.
bool loadLibraries(const std::vector<std::string>& sonames, const std::vector<LibraryFunction>& functions,
                   const LibraryWords& words, std::vector<void*>* addresses, std::string* error);

// The table `load` fills, loaded on the first call (from any thread) and kept; null, with
// *error, when it cannot be loaded. Each caller's own lambda keeps a table of its own.
template <typename Table, typename Load> const Table* loadedOnce(Load load, std::string* error) {
    static std::once_flag once;
    static Table table;
    static bool loaded = false;
    static std::string why;
    std::call_once(once, [&] { loaded = load(&table, &why); });
    if (!loaded && error) *error = why;
    return loaded ? &table : nullptr;
}

} // namespace host
