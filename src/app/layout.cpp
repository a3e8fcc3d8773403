#include "app/layout.h"

#include "core/common/program_arguments.h"
#include "core/update/update_job.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define corvane_getpid _getpid
#else
#include <unistd.h>
#define corvane_getpid getpid
#endif

namespace corvane::app {

namespace fs = std::filesystem;

namespace {

bool is_dir(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

fs::path from_env(const char* name) {
#ifdef _WIN32
    // The wide environment: the narrow one holds only what the ANSI code page can.
    const wchar_t* value = _wgetenv(std::wstring(name, name + std::strlen(name)).c_str());
#else
    const char* value = std::getenv(name);
#endif
    if (!value || !*value) return {};
    fs::path path(value);
    // A relative value is invalid for the XDG variables and is ignored.
    return path.is_absolute() ? path : fs::path();
}

} // namespace

core::AppFolders choose_folders(const LayoutInputs& in) {
    // The install rules put the shared files and the updater beside bin/ under the same prefix;
    // finding them means this copy was installed, even when its folder happens to be writable
    // (root running /usr/bin/corvane must not fill /usr/bin with projects).
    const fs::path shared = (in.exe_dir / CORVANE_BIN_TO_DATA).lexically_normal();
    const bool installed_copy = is_dir(shared / "LANGUAGE");
    if (in.exe_dir_writable && !installed_copy) return core::portable_folders(in.exe_dir);

    core::AppFolders f;
    f.exe = in.exe_dir;
    // Without a data home (no HOME at all) the program still starts; its files then go to the
    // executable's folder, which may well refuse them: each write reports that.
    f.data = in.data_home.empty() ? in.exe_dir : in.data_home / user_data_folder;
    f.shipped_languages = installed_copy ? shared / "LANGUAGE" : in.exe_dir / "LANGUAGE";
    const fs::path libexec_updater =
        (in.exe_dir / CORVANE_BIN_TO_LIBEXEC).lexically_normal() / core::updater_file_name;
    f.updater = is_file(libexec_updater) ? libexec_updater : core::updater_program(in.exe_dir);
    return f;
}

core::AppFolders folders_for(const fs::path& exe_dir) {
    return choose_folders({exe_dir, folder_writable(exe_dir), user_data_home()});
}

fs::path user_data_home() {
#ifdef _WIN32
    return from_env("LOCALAPPDATA");
#else
    if (fs::path xdg = from_env("XDG_DATA_HOME"); !xdg.empty()) return xdg;
    if (fs::path home = from_env("HOME"); !home.empty()) return home / ".local" / "share";
    return {};
#endif
}

bool folder_writable(const fs::path& folder) {
    const fs::path probe = folder / (".corvane-write-test-" + std::to_string(corvane_getpid()));
    bool created = false;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        created = out.good();
    }
    std::error_code ec;
    fs::remove(probe, ec);
    return created;
}

fs::path executable_dir(const char* argv0) {
    return core::own_program_file(argv0).parent_path();
}

} // namespace corvane::app
