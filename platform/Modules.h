// Executable and module paths, and run-time loading of DLLs, behind the
// platform boundary.
#pragma once
#include <string>

namespace platform {

using ModuleHandle = void*;  // HMODULE; nullptr when not loaded

// Full path of the host process's executable.
std::string HostExecutablePath();
// Full path of the module (DLL or EXE) whose code contains `address`.
std::string ModulePathOf(const void* address);

// LoadLibrary of a bare name or a path (standard search order).
ModuleHandle LoadLibraryNamed(const std::string& nameOrPath);
// LoadLibraryEx with LOAD_WITH_ALTERED_SEARCH_PATH: the DLL's own folder is
// searched for its dependencies.
ModuleHandle LoadLibraryAltered(const std::string& path);
void* GetProcAddressOf(ModuleHandle module, const std::string& name);
bool FreeLibraryHandle(ModuleHandle module);
// GetModuleHandle: a module already loaded in the process, without loading it.
ModuleHandle LoadedModuleNamed(const std::string& name);

}  // namespace platform
