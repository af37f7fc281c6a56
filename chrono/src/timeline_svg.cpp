/*
 * Draws a recording as one SVG chart: a header, a lane for the whole process, a lane per thread
 * and a time axis. svg_text drives it, appending markup to a single svg object that the drawing
 * functions share. A chart object first merges the intervals into pixel columns and maps times to
 * x positions; the lane functions turn CPU time per column into heights, and steps draws those as
 * filled outlines. Intervals are numbered from 1, interval k running from t.at[k - 1] to t.at[k].
 */
#include <quendra/chrono/readable.hpp>

#include "text_escape.hpp"
#include "timeline_writers.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace quendra::chrono::chrono_detail {
namespace {

// The chart's geometry, in pixels.
constexpr double width = 1200;
constexpr double plot_left = 340;   // the lanes' labels are left of it
constexpr double plot_right = 1176;
constexpr double plot_width = plot_right - plot_left;
constexpr double process_top = 70;
constexpr double process_height = 96;
constexpr double lanes_top = process_top + process_height + 30;
constexpr double lane_height = 20;
// A full core is 16 pixels high. thread_lane puts the base 18 pixels below the lane's top, so a
// full lane still leaves 2 pixels free above and below.
constexpr double lane_fill = lane_height - 4;  // one core
constexpr double column_tid = 206;  // right edges of the label columns
constexpr double column_cpu = 272;
constexpr double column_mean = 326;

constexpr const char* palette[] = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f",
                                   "#edc948", "#b07aa1", "#ff9da7", "#9c755f", "#8c8c8c"};
constexpr const char* process_colour = "#2f4b7c";

// A coordinate, to a tenth of a pixel (all are within the chart: >= 0).
void px(std::string& out, double v) { append_fixed(out, std::lround(std::max(v, 0.0) * 10), 1); }

// Seconds with as few decimals as `ns` needs: 2, 0.5, 0.25.
std::string seconds(long ns) {
  std::string text;
  // The fixed nine decimals put a point in the text, which stops the trimming before it reaches
  // zeros of the whole part: 10 s goes from 10.000000000 to "10." and then to "10".
  append_fixed(text, ns, 9);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// A step of 1, 2 or 5 times a power of ten nanoseconds, giving at most 10
// ticks over `span`.
long tick_step(long span) {
  // Candidates rise 1, 2, 5, 10, 20 and so on, and the first that fits wins. For a span of 12 s, a
  // step of 1 s gives 12 and is too fine, while 2 s gives 6 and is returned.
  long step = 1;
  for (;;)
    for (const long m : {1L, 2L, 5L})
      if (span / (step * m) <= 10) return step * m;
      else if (m == 5) step *= 10;
}

// Intervals merged into columns no narrower than a pixel: column c holds
// intervals first[c] to first[c + 1] - 1.
std::vector<std::size_t> columns(std::size_t intervals) {
  // The plot is 836 pixels wide, so that is the most columns there can be. The count must not be
  // 0, as the loop divides by it; svg_text returns before building a chart when there are no
  // intervals. With 1000 intervals, first[5] is 6 and first[6] is 8, so column 5 merges intervals
  // 6 and 7. The extra last entry is intervals + 1, one past the end.
  const std::size_t count = std::min<std::size_t>(intervals, static_cast<std::size_t>(plot_width));
  std::vector<std::size_t> first;
  for (std::size_t c = 0; c <= count; ++c) first.push_back(1 + c * intervals / count);
  return first;
}

// Appends SVG elements to `out`. open leaves the start tag unfinished so that attributes can
// follow; whoever called it must then write the closing "/>" or ">". Numbers go through px, which
// rounds to a tenth and turns negatives into 0.
class svg {
public:
  void open(std::string_view tag) {
    out += '<';
    out += tag;
  }
  void attr(std::string_view name, double v) {
    out += ' ';
    out += name;
    out += "=\"";
    px(out, v);
    out += '"';
  }
  void attr(std::string_view name, std::string_view text) {
    out += ' ';
    out += name;
    out += "=\"";
    append_xml_text(out, text);
    out += '"';
  }
  // <text x y ...>content</text>, content escaped.
  void text(double x, double y, std::string_view content, std::string_view extra = {}) {
    open("text");
    attr("x", x);
    attr("y", y);
    if (!extra.empty()) {
      // `extra` goes in as it is, unlike the content and the attribute values, so it must already
      // be well-formed attributes.
      out += ' ';
      out += extra;
    }
    out += '>';
    append_xml_text(out, content);
    out += "</text>\n";
  }
  void rect(double x, double y, double w, double h, std::string_view fill) {
    open("rect");
    attr("x", x);
    attr("y", y);
    attr("width", w);
    attr("height", h);
    attr("fill", fill);
    out += "/>\n";
  }
  void line(double x1, double y1, double x2, double y2, std::string_view stroke) {
    open("line");
    attr("x1", x1);
    attr("y1", y1);
    attr("x2", x2);
    attr("y2", y2);
    attr("stroke", stroke);
    out += "/>\n";
  }
  std::string out;
};

// A filled step shape on `base`: per column, `height[c]` (< 0: nothing there).
void steps(svg& s, const std::vector<double>& x, const std::vector<double>& height, double base,
           std::string_view fill) {
  // Each run of columns with a height of 0 or more becomes one closed subpath, from the base up,
  // along the steps and back down. A negative height ends the run: 8, 16, -1, 4 gives two shapes
  // with a gap between them. `x` needs one entry more than `height`, for the right edge of the
  // last column.
  std::string d;
  for (std::size_t c = 0; c < height.size();) {
    if (height[c] < 0) {
      ++c;
      continue;
    }
    d += 'M';
    px(d, x[c]);
    d += ',';
    px(d, base);
    for (; c < height.size() && height[c] >= 0; ++c) {
      d += 'V';
      px(d, base - height[c]);
      d += 'H';
      px(d, x[c + 1]);
    }
    d += 'V';
    px(d, base);
    d += 'Z';
  }
  if (d.empty()) return;
  s.open("path");
  s.attr("d", d);
  s.attr("fill", fill);
  s.out += "/>\n";
}

// Holds references, so the recording and the timeline must outlive it. `first` is declared before
// `x` and `span` because the constructor body fills `x` from it, through at(), which also divides
// by `span`.
struct chart {
  const recording& r;
  const timeline& t;
  std::vector<std::size_t> first;  // the columns' first intervals
  std::vector<double> x;           // their left edges, and the last right edge
  long span;                       // of the whole recording, nanoseconds

  chart(const recording& rec, const timeline& tl) : r(rec), t(tl), first(columns(tl.intervals())), span(tl.at.back()) {
    for (const std::size_t k : first) x.push_back(at(t.at[k - 1]));
  }
  double at(long ns) const { return plot_left + plot_width * static_cast<double>(ns) / static_cast<double>(span); }
  long column_span(std::size_t c) const { return t.at[first[c + 1] - 1] - t.at[first[c] - 1]; }

  // A lane's share of one core per column, -1 where it was not there.
  std::vector<double> shares(const timeline_lane& lane) const {
    // The -1 stays where the lane has no interval; the first interval in a column sets it to 0,
    // which marks the lane as present. CPU time is summed per column and divided by the column's
    // full length, so a lane that used 50 ms in a column of 200 ms gets 0.25, even if it existed
    // for half of it. `c` can only move forward because k rises.
    std::vector<double> share(first.size() - 1, -1);
    std::size_t c = 0;
    std::vector<long> used(share.size(), 0);
    for (std::size_t i = 0; i < lane.used.size(); ++i) {
      const std::size_t k = lane.first + i;
      while (first[c + 1] <= k) ++c;
      used[c] += lane.used[i];
      share[c] = 0;
    }
    for (c = 0; c < share.size(); ++c)
      if (share[c] >= 0 && column_span(c) > 0)
        share[c] = static_cast<double>(used[c]) / static_cast<double>(column_span(c));
    return share;
  }
  // The CPU time of the whole process per column, in cores. Unlike a lane's height this is not
  // capped at 1, as several threads can run at once.
  std::vector<double> process_cores() const {
    std::vector<double> cores(first.size() - 1, 0);
    for (std::size_t c = 0; c < cores.size(); ++c) {
      long used = 0;
      for (std::size_t k = first[c]; k < first[c + 1]; ++k) used += t.process[k];
      if (column_span(c) > 0) cores[c] = static_cast<double>(used) / static_cast<double>(column_span(c));
    }
    return cores;
  }
};

void time_grid(svg& s, const chart& c, double top, double bottom) {
  const long step = tick_step(c.span);
  for (long tick = 0; tick <= c.span; tick += step) {
    const double x = c.at(tick);
    s.line(x, top, x, bottom, "#e3e3e3");
    s.line(x, bottom, x, bottom + 5, "#888");
    s.text(x, bottom + 18, seconds(tick) + " s", "text-anchor=\"middle\" fill=\"#444\" font-size=\"11\"");
  }
  s.line(plot_left, bottom, plot_right, bottom, "#888");
}

void process_lane(svg& s, const chart& c) {
  const std::vector<double> cores = c.process_cores();
  const double peak = cores.empty() ? 0 : *std::max_element(cores.begin(), cores.end());
  // The axis ends at the next whole core, at least 1: a peak of 2.3 gives 3. The small subtraction
  // keeps a peak a hair above 2 from floating-point rounding at 2 instead of jumping to 3.
  const long scale = std::max(1L, static_cast<long>(std::ceil(peak - 1e-9)));
  // Up to 8 cores get a line per core. Above that tick_step picks the spacing, scaled to
  // nanoseconds and back: 24 cores give lines at 0, 5, 10, 15 and 20.
  const long grid = scale <= 8 ? 1 : tick_step(scale * 1000000000L) / 1000000000L;
  const double base = process_top + process_height;
  // Six pixels stay free above the top line, so a scale of 3 gives 30 pixels per core.
  const double unit = (process_height - 6) / static_cast<double>(scale);
  s.rect(plot_left, process_top, plot_width, process_height, "#f3f5f9");
  for (long k = 0; k <= scale; k += std::max(1L, grid)) {
    const double y = base - unit * static_cast<double>(k);
    s.line(plot_left, y, plot_right, y, "#d9dee7");
    std::string label;
    append_integer(label, k);
    s.text(plot_left - 6, y + 4, label, "text-anchor=\"end\" fill=\"#555\" font-size=\"11\"");
  }
  std::vector<double> height(cores.size());
  for (std::size_t i = 0; i < cores.size(); ++i) height[i] = cores[i] * unit;
  steps(s, c.x, height, base, process_colour);
  s.text(14, process_top + 20, "whole process", "font-weight=\"bold\"");
  s.text(14, process_top + 38, "CPU in cores", "fill=\"#555\" font-size=\"11\"");
  const std::string total = readable(nanoseconds(c.t.process_total));
  s.text(14, process_top + 56, "total " + total, "fill=\"#555\" font-size=\"11\"");
}

void thread_lane(svg& s, const chart& c, const timeline_lane& lane, std::size_t rank) {
  const double top = lanes_top + lane_height * static_cast<double>(rank);
  const double base = top + lane_height - 2;
  const std::string_view name = c.r.names[lane.name];
  std::string tid;
  append_integer(tid, lane.tid);
  const std::string total = readable(nanoseconds(lane.total));
  // From the start of the lane's first interval to the end of its last, so the mean covers the
  // time the thread was seen and not the whole recording. A lane with first 3 and four intervals
  // spans t.at[2] to t.at[6]. With no length there is no mean, and the tooltip shows "-".
  const long life = c.t.at[lane.first + lane.used.size() - 1] - c.t.at[lane.first - 1];
  const std::string mean = life > 0 ? share_number(lane.total, life) + "%" : "";

  s.out += "<g>";
  s.open("title");
  s.out += '>';
  append_xml_text(s.out, name);
  s.out += " (tid " + tid + "): " + total + " of CPU, " + (mean.empty() ? "-" : mean) + " of one core while it ran";
  s.out += "</title>\n";
  if (rank % 2 == 0) s.rect(0, top, width, lane_height, "#f7f7f7");
  s.line(plot_left, base, plot_right, base, "#d0d0d0");
  std::vector<double> height = c.shares(lane);
  // Shares above one core are cut to the lane's height so they can't spill into the lane above.
  // The -1 must stay negative, or steps would draw a gap as an idle thread.
  for (double& v : height) v = v < 0 ? -1 : std::min(v, 1.0) * lane_fill;
  steps(s, c.x, height, base, palette[rank % (sizeof palette / sizeof *palette)]);
  const double y = top + 14.5;
  s.text(14, y, name);
  s.text(column_tid, y, tid, "text-anchor=\"end\" fill=\"#666\"");
  s.text(column_cpu, y, total, "text-anchor=\"end\"");
  s.text(column_mean, y, mean, "text-anchor=\"end\" fill=\"#666\"");
  s.out += "</g>\n";
}

}  // namespace

std::string svg_text(const recording& r, const timeline& t, long interval) {
  const std::size_t lanes = t.lanes.size();
  const double lanes_bottom = lanes_top + lane_height * static_cast<double>(lanes);
  // The 54 pixels below the lanes hold the tick labels, 20 below the last lane, and the axis
  // title, 46 below it.
  const double height = lanes_bottom + 54;
  svg s;
  s.out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s.open("svg");
  s.attr("xmlns", "http://www.w3.org/2000/svg");
  s.attr("width", width);
  s.attr("height", height);
  std::string box = "0 0 ";
  px(box, width);
  box += ' ';
  px(box, height);
  s.attr("viewBox", box);
  s.attr("font-family", "DejaVu Sans, Verdana, Arial, sans-serif");
  s.attr("font-size", "12");
  s.out += ">\n";
  s.rect(0, 0, width, height, "#ffffff");

  const int pid = static_cast<int>(::getpid());
  std::string_view process;
  // On Linux the main thread's tid equals the pid, so its name stands for the process. If the last
  // frame lacks it, the title says "process".
  if (!r.frames.empty())
    for (const recorded_sample& x : r.frames.back().threads)
      if (x.tid == pid) process = r.names[x.name];
  std::string title = "CPU by thread: ";
  title += process.empty() ? std::string_view("process") : process;
  title += " (pid ";
  append_integer(title, pid);
  title += ')';
  s.open("title");
  s.out += '>';
  append_xml_text(s.out, title);
  s.out += "</title>\n";
  s.text(14, 28, title, "font-size=\"17\" font-weight=\"bold\"");

  std::string about;
  append_integer(about, static_cast<long>(lanes));
  about += lanes == 1 ? " thread, " : " threads, ";
  // Must come before the chart is built, whose columns and time scale divide by the interval count
  // and the recorded span.
  if (t.intervals() == 0) {
    about += "no interval recorded yet";
    s.text(14, 50, about, "fill=\"#555\"");
    s.out += "</svg>\n";
    return s.out;
  }
  about += readable(nanoseconds(t.at.back())) + " recorded every " + readable(nanoseconds(interval)) + ", " +
           readable(nanoseconds(t.process_total)) + " of CPU in all";
  if (r.failed_frames > 0) {
    about += ", ";
    append_integer(about, static_cast<long>(r.failed_frames));
    about += " failed snapshots skipped";
  }
  about += ". Each lane is filled to its thread's share of one core.";
  s.text(14, 50, about, "fill=\"#555\"");

  const chart c(r, t);
  process_lane(s, c);
  const double head = lanes_top - 8;
  s.text(14, head, "thread", "fill=\"#777\" font-size=\"11\"");
  s.text(column_tid, head, "tid", "text-anchor=\"end\" fill=\"#777\" font-size=\"11\"");
  s.text(column_cpu, head, "CPU", "text-anchor=\"end\" fill=\"#777\" font-size=\"11\"");
  s.text(column_mean, head, "mean", "text-anchor=\"end\" fill=\"#777\" font-size=\"11\"");
  for (std::size_t i = 0; i < lanes; ++i) thread_lane(s, c, t.lanes[i], i);
  // Drawn after the lanes because later SVG elements paint over earlier ones: the grid lines stay
  // visible across the fills.
  time_grid(s, c, process_top, lanes_bottom + 2);
  s.text(plot_right, height - 8, "time (s)", "text-anchor=\"end\" fill=\"#555\" font-size=\"11\"");
  s.out += "</svg>\n";
  return s.out;
}

}  // namespace quendra::chrono::chrono_detail
