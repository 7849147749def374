/*
 * Runs a child through posix_spawnp with its standard output sent to a pipe or /dev/null, then
 * drains the pipe before reaping the child.
 */
#include "RunArgv.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace Platform::detail {

int SpawnAndWait(const std::vector<std::string>& Argv, std::string* pOutput, size_t MaxOutput) {
    if (Argv.empty()) {
        errno = EINVAL;
        return -1;
    }
    std::vector<char*> Args;
    Args.reserve(Argv.size() + 1);
    // The pointers borrow Argv's strings, so Argv must stay unchanged until the spawn call
    // returns.
    for (const std::string& Arg : Argv) Args.push_back(const_cast<char*>(Arg.c_str()));
    Args.push_back(nullptr);

    int Pipe[2] = {-1, -1};
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    if (pOutput != nullptr) {
        if (::pipe2(Pipe, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&Actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }

    pid_t Pid = -1;
    int Rc = ::posix_spawnp(&Pid, Args[0], &Actions, nullptr, Args.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    // The parent must drop its write end, or the read loop below would never see end of file.
    if (pOutput != nullptr) ::close(Pipe[1]);
    if (Rc != 0) {
        if (pOutput != nullptr) ::close(Pipe[0]);
        // posix_spawnp returns its error number instead of setting errno.
        errno = Rc;
        return -1;
    }
    if (pOutput != nullptr) {
        pOutput->clear();
        char Buf[4096];
        for (;;) {
            ssize_t N = ::read(Pipe[0], Buf, sizeof(Buf));
            if (N < 0 && errno == EINTR) continue;
            if (N <= 0) break;
            // Once the limit is reached Room is 0, but reading goes on so the child cannot block
            // on a full pipe. With MaxOutput 5000, two 4096-byte reads append 4096 and then 904
            // bytes.
            size_t Room = MaxOutput > pOutput->size() ? MaxOutput - pOutput->size() : 0;
            pOutput->append(Buf, static_cast<size_t>(N) < Room ? static_cast<size_t>(N) : Room);
        }
        ::close(Pipe[0]);
    }
    int Status = 0;
    while (::waitpid(Pid, &Status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return Status;
}

}  // namespace Platform::detail
