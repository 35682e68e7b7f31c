#include "interruptions.hpp"

#include <array>
#include <csignal>

namespace pair_writer {

namespace {

constexpr std::array<int, 4> interruptions{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

int holds = 0;
void (*volatile clean_up_on_signal)() = nullptr;

sigset_t interruption_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : interruptions)
        sigaddset(&set, s);
    return set;
}

// Async-signal-safe: removes the files and raises the signal again, which the default
// action then carries out once this handler returns.
void end_interrupted(int signal_number)
{
    if (clean_up_on_signal != nullptr)
        clean_up_on_signal();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

// A signal ignored when the program started (nohup, a shell's trap '') stays ignored:
// the caller asked for the run to go on.
void catch_interruptions()
{
    struct sigaction action {};
    action.sa_handler = end_interrupted;
    action.sa_mask = interruption_set();
    for (const int s : interruptions) {
        struct sigaction before {};
        if (sigaction(s, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(s, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
    // A FIFO output whose reader has left: the write fails with EPIPE, and the run says
    // so and removes its files, where SIGPIPE would end it with them left behind.
    std::signal(SIGPIPE, SIG_IGN);
}

void on_interruption(void (*clean_up)())
{
    clean_up_on_signal = clean_up;
}

void hold_interruptions()
{
    if (holds++ == 0) {
        const sigset_t set = interruption_set();
        sigprocmask(SIG_BLOCK, &set, nullptr);
    }
}

void release_interruptions()
{
    if (--holds == 0) {
        const sigset_t set = interruption_set();
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
    }
}

}  // namespace pair_writer
