/*
 * Takes a snapshot of the live threads, with a tid, a name and a CPU time apiece. Both public
 * overloads run list_threads, which gathers the tids first and then reads them one by one, and
 * both return an empty vector when it reports an error. The overload with an error_code also
 * passes that error on through it.
 */
#include <quendra/chrono/thread_cpu_clock.hpp>

#include "clock_read.hpp"
#include "task_listing.hpp"
#include "thread_reads.hpp"

#include <string>
#include <utility>
#include <vector>

namespace quendra::chrono {
namespace {

constexpr const char* text = "chrono::thread_cpu_times";

// Every live thread into `samples`; 0, or the error that stopped the listing.
int list_threads(std::vector<thread_cpu_sample>& samples) {
  chrono_detail::task_listing tasks;
  std::vector<int> tids;
  if (const int error = tasks.list(tids); error != 0) return error;
  const int dir = tasks.fd();
  samples.reserve(tids.size());
  for (const int tid : tids) {
    char entry[chrono_detail::entry_size];
    chrono_detail::entry_of(tid, entry);
    thread_cpu_sample sample{tid, std::string(), nanoseconds::zero()};
    int error = 0;
    // The clock first: a thread that ends after it loses its name too.
    chrono_detail::outcome got = chrono_detail::read_cpu(dir, entry, tid, sample.cpu, error);
    if (got == chrono_detail::outcome::read) got = chrono_detail::read_name(dir, entry, sample.name, error);
    // A thread that ended since the listing is gone, not failed, and is simply left out. A failed
    // read stops the loop with the earlier samples still in the vector, so both callers clear it.
    if (got == chrono_detail::outcome::failed) return error;
    if (got == chrono_detail::outcome::read) samples.push_back(std::move(sample));
  }
  return 0;
}

}  // namespace

std::vector<thread_cpu_sample> thread_cpu_times() {
  std::vector<thread_cpu_sample> samples;
  if (list_threads(samples) != 0) samples.clear();
  return samples;
}

std::vector<thread_cpu_sample> thread_cpu_times(system::error_code& ec) {
  std::vector<thread_cpu_sample> samples;
  if (const int error = list_threads(samples); error != 0) {
    samples.clear();
    chrono_detail::report_error(ec, text, error);
    return samples;
  }
  chrono_detail::report_success(ec);
  return samples;
}

}  // namespace quendra::chrono
