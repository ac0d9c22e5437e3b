#pragma once
// The benchmarks' memory figures. The resident set counts the pages of the
// mapped database file, which the kernel may drop at any time; the program's
// own memory is the anonymous part. The kernel keeps no peak of either, so a
// thread samples both while a stage runs; the processor time it takes for
// that is told, for a stage's time to leave it out.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <sys/resource.h>

namespace taxloom::bench {

// A "/proc/self/status" figure in KiB, -1 where the kernel has none.
inline long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(k, 0) == 0) return std::stol(line.substr(k.size()));
    return -1;
}

class MemorySampler {
public:
    MemorySampler() : thread_([this] { run(); }) {}
    ~MemorySampler() { stop(); }
    void stop() {
        if (!thread_.joinable()) return;
        stop_ = true;
        thread_.join();
    }
    // Starts the peaks again from the present.
    void restart() {
        anon_ = 0;
        file_ = 0;
        sample();
    }
    double anonMiB() const { return anon_ / 1024.0; }
    double fileMiB() const { return file_ / 1024.0; }
    // The processor time of the sampling thread, once stopped.
    double cpuSeconds() const { return cpu_; }

private:
    void sample() {
        anon_ = std::max(anon_.load(), statusKiB("RssAnon"));
        file_ = std::max(file_.load(), statusKiB("RssFile") + statusKiB("RssShmem"));
    }
    void run() {
        while (!stop_) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        sample();
        rusage u{};
        ::getrusage(RUSAGE_THREAD, &u);
        cpu_ = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    std::atomic<bool> stop_{false};
    std::atomic<long> anon_{0}, file_{0};
    double cpu_ = 0;
    std::thread thread_;
};

}  // namespace taxloom::bench
