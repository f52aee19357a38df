#pragma once

#include <exception>
#include <thread>

// Runs two jobs at once, the second on a thread of its own, and rethrows what either threw
// (the first job's exception when both threw).
template<class THere, class TThere> void RunOnBoth(THere&& here, TThere&& there)
{
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            there();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        here();
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}
