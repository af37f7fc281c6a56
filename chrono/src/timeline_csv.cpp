#include "report_text.hpp"
#include "text_escape.hpp"
#include "timeline_writers.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace quendra::chrono::chrono_detail {

std::string share_number(long used, long span) {
  std::string share = report_detail::share_text(used, span);
  share.pop_back();  // the % sign
  return share;
}

std::string csv_text(const recording& r, const timeline& t) {
  std::string out = "time_s,tid,name,cpu_s,share\r\n";
  // By interval, then busiest first, as a reader scanning the file in time
  // expects: (interval, lane) pairs, the lanes being busiest first.
  std::vector<std::pair<std::size_t, std::size_t>> rows;
  for (std::size_t l = 0; l < t.lanes.size(); ++l)
    for (std::size_t i = 0; i < t.lanes[l].used.size(); ++i) rows.emplace_back(t.lanes[l].first + i, l);
  std::sort(rows.begin(), rows.end());
  for (const auto& [k, l] : rows) {
    const long span = t.span(k);
    if (span <= 0) continue;
    {
      const timeline_lane& lane = t.lanes[l];
      const long used = lane.used[k - lane.first];
      append_fixed(out, t.at[k - 1], 9);
      out += ',';
      append_integer(out, lane.tid);
      out += ',';
      append_csv_field(out, r.names[lane.names[k - lane.first]]);
      out += ',';
      append_fixed(out, used, 9);
      out += ',';
      out += share_number(used, span);
      out += "\r\n";
    }
  }
  return out;
}

}  // namespace quendra::chrono::chrono_detail
