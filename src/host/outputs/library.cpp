#include "host/outputs/library.h"

#include <dlfcn.h>

namespace host {

bool loadLibraries(const std::vector<std::string>& sonames, const std::vector<LibraryFunction>& functions,
                   const LibraryWords& words, std::vector<void*>* addresses, std::string* error) {
    std::vector<void*> handles;
    for (const std::string& soname : sonames) {
        void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror(); // names the file and the reason on one line
            if (error) *error = words.unopened + (why ? std::string(why) : soname + " cannot be opened");
            return false;
        }
        handles.push_back(handle);
    }
    std::vector<void*> found;
    for (const LibraryFunction& f : functions) {
        void* address = ::dlsym(handles.at(f.library), f.name);
        if (!address) {
            if (error) *error = words.lacking + sonames[f.library] + words.hasNo + f.name;
            return false;
        }
        found.push_back(address);
    }
    *addresses = std::move(found);
    return true;
}

} // namespace host
