/*
 * Turns a Plot into one SVG document held in a string: a roll of the song's notes by lane on top,
 * then a band per player family with a row per lane showing where its playback departs from the
 * song, and a legend. DrawPlot builds a Drawing for a single call; its Draw runs Layout first,
 * since the scale, axis step, lane boxes and total height found there are read by the later steps.
 * Those steps append to one shared string, and as SVG paints in document order, the order of
 * appending decides what lies on top. Merge joins crowded notes and marks into runs, which keeps
 * the paths short.
 */
#include "rol2cmf/players/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "text/utf8.h"

namespace tambrilo::rol2cmf {

namespace {

// The layout, in pixels (one SVG unit each).
constexpr double kWidth = 1400, kLeft = 236, kRight = 24;
// 1400 - 236 - 24 = 1140 pixels carry the whole length of the song; the left 236 hold the lane
// names.
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kTitleHeight = 86, kVerdictLine = 18;
constexpr double kDrumLane = 20, kMinLane = 36, kLaneGap = 2;
constexpr double kAxisHeight = 30;
constexpr double kBandHeader = 22, kRow = 13, kBandGap = 12;
constexpr double kRollStripRow = 4;  // a row of the strip under a lane, per kind of roll mark

// This table and the two after it are indexed by the value of a MarkKind, so their entries must
// stay in the order of that enum.
constexpr const char* kMarkColour[kMarkKinds] = {"#1e5bd6", "#d62020", "#f08c00",
                                                 "#8e44ad", "#222222", "#1e9e4a"};
constexpr const char* kMarkName[kMarkKinds] = {"timing", "pitch", "level", "silent", "missing", "extra"};
// Legend wording only: no limit is applied while drawing, where every mark handed in is shown. If
// the limits behind the marks change, these texts must change with them.
constexpr const char* kMarkMeaning[kMarkKinds] = {"starts more than 1 tick off",
                                                  "more than 10 cents off",
                                                  "more than 1 level step off",
                                                  "plays silent",
                                                  "not played",
                                                  "played, not in the song"};
// Drawn in this order, so that the kinds that say most lie on top where marks meet.
constexpr MarkKind kDrawOrder[kMarkKinds] = {MarkKind::Extra, MarkKind::Missing, MarkKind::Silent,
                                             MarkKind::Level, MarkKind::Timing,  MarkKind::Pitch};
// Indexed, like the names below, by the same k as Plot::roll.
constexpr const char* kRollColour[kRollMarkKinds] = {"#00838f", "#e6a100", "#c2185b"};
constexpr const char* kRollName[kRollMarkKinds] = {"vibrato or tremolo depth", "volume change inside a note",
                                                   "glide beyond the drivers' reach"};
// Taken by lane index modulo the 11 entries, so lane 11 has the colour of lane 0 again.
constexpr const char* kLaneColour[] = {"#3b6ea8", "#4c9a48", "#a0662f", "#c2571a", "#3d8f8a", "#8a6fb0",
                                       "#b5487a", "#6b7a2a", "#5a6f8f", "#8c5a4a", "#2f7f5f"};

// The attribute lets the compiler check the arguments against the format, as it does for printf.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One call adds at most 511 bytes and cuts the rest. Text of unbounded length, such as the path of
// a lane's notes, is therefore added to the string directly, and names passed through here are
// first shortened by Escaped, whose letters take at most 6 bytes each (&quot;).
void Append(std::string& out, const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, not what it wrote, so it is capped
  // at what the buffer holds; a negative result is an error and adds nothing.
  if (n > 0) out.append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// A coordinate with at most one decimal, as short as it goes.
std::string Num(double v) {
  char buf[32];
  // Rounding to whole tenths first settles the carry: 235.96 becomes 2360 tenths and prints as
  // 236. Printing integers also keeps the decimal point independent of the C locale, which SVG
  // paths need.
  const long tenths = std::lround(v * 10);
  if (tenths % 10 == 0) {
    std::snprintf(buf, sizeof buf, "%ld", tenths / 10);
  } else {
    // The sign is written apart because the integer division loses it: -0.5 is -5 tenths, and -5 /
    // 10 is 0.
    std::snprintf(buf, sizeof buf, "%s%ld.%ld", tenths < 0 ? "-" : "", std::labs(tenths) / 10,
                  std::labs(tenths) % 10);
  }
  return buf;
}

// Text from the song and the command line as XML character data: valid UTF-8 only,
// no controls, the markup characters escaped; at most `letters` letters, an ellipsis
// marking the cut.
std::string Escaped(std::string_view in, size_t letters = 1000) {
  std::string out;
  size_t count = 0;
  while (!in.empty()) {
    // Tested before a letter is decoded, so a text of exactly `letters` letters gets no ellipsis:
    // with a limit of 3, "abc" stays whole and "abcd" becomes "abc" and the ellipsis.
    if (count == letters) {
      out += "\u2026";
      break;
    }
    const text::Utf8Char c = text::DecodeUtf8(in);
    // At least one byte is consumed on each pass, so the loop ends even if the decoder reports a
    // length of 0.
    const size_t length = std::max<size_t>(c.length, 1);
    const char32_t p = c.codePoint;
    if (c.kind != text::Utf8Kind::Letter || p < 0x20 || (p >= 0x7F && p < 0xA0) || p == 0xFFFE ||
        p == 0xFFFF) {
      // A bad sequence or control counts as one letter and shows as a question mark. XML 1.0
      // forbids most controls below 0x20 as well as U+FFFE and U+FFFF, even when escaped, and one
      // of them would make the whole document unreadable.
      out += '?';
    } else if (p == '&') {
      out += "&amp;";
    } else if (p == '<') {
      out += "&lt;";
    } else if (p == '>') {
      out += "&gt;";
    } else if (p == '"') {
      out += "&quot;";
    } else if (p == '\'') {
      out += "&apos;";
    } else {
      out.append(in.substr(0, length));
    }
    in.remove_prefix(std::min(length, in.size()));
    ++count;
  }
  return out;
}

// Items closer than a pixel column merged: each run has its extent, how many it holds
// and its worst.
struct Run {
  // Horizontal extent in pixels, while the times below are in seconds.
  double x0, x1;
  size_t count;
  float worst;        // the largest amount
  float worstAt;      // its time
  float first, last;  // seconds of the first and last item
};

// One note or mark before merging. The amount serves only to choose the worst of a run; notes pass
// 0.
struct Item {
  double x0, x1;
  float seconds, amount;
};

// Items sorted by x0 into runs: the next joins a run that it meets within `slack`.
std::vector<Run> Merge(std::vector<Item>& items, double slack) {
  // Sorts the caller's vector in place. With the items in order of x0, only the latest run can
  // still meet the next one.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.x0 < b.x0; });
  std::vector<Run> runs;
  for (const Item& i : items) {
    // The comparison is strict, so with a slack of 0 items that merely touch stay apart. Runs grow
    // in a chain: marks from 0 to 3, 2 to 5 and 4 to 7 become one run from 0 to 7 with a count of
    // 3, though the first and last do not meet.
    if (!runs.empty() && i.x0 < runs.back().x1 + slack) {
      Run& r = runs.back();
      // The maximum is needed because a long item may cover a later, shorter one that ends before
      // it.
      r.x1 = std::max(r.x1, i.x1);
      ++r.count;
      // A tie keeps the amount and time already held.
      if (i.amount > r.worst) r.worst = i.amount, r.worstAt = i.seconds;
      r.first = std::min(r.first, i.seconds);
      r.last = std::max(r.last, i.seconds);
    } else {
      runs.push_back({i.x0, i.x1, 1, i.amount, i.seconds, i.seconds, i.seconds});
    }
  }
  return runs;
}

// Adds a closed subpath with relative moves, so that any number of rectangles share one path
// element and its fill.
void Rect(std::string& path, double x0, double y, double w, double h) {
  path += "M" + Num(x0) + " " + Num(y) + "h" + Num(w) + "v" + Num(h) + "h" + Num(-w) + "z";
}

// Seconds with the precision the axis step asks for.
std::string Seconds(double s) {
  char buf[32];
  // Two decimals whatever the axis step is: 12.5 gives "12.50 s".
  std::snprintf(buf, sizeof buf, "%.2f s", s);
  return buf;
}

// Empty for the kinds without a measured amount. Its cases must agree with HasAmount, which
// decides whether the callers ask for the text at all.
std::string Amount(MarkKind k, float amount) {
  char buf[48];
  switch (k) {
    case MarkKind::Timing:
      std::snprintf(buf, sizeof buf, "%.1f ticks", double(amount));
      break;
    case MarkKind::Pitch:
      std::snprintf(buf, sizeof buf, "%.0f cents", double(amount));
      break;
    case MarkKind::Level:
      std::snprintf(buf, sizeof buf, "%.0f steps", double(amount));
      break;
    default:
      return "";
  }
  return buf;
}

// For the other kinds the callers rank marks by time instead, the earliest counting as the worst.
bool HasAmount(MarkKind k) { return k == MarkKind::Timing || k == MarkKind::Pitch || k == MarkKind::Level; }

// Draws one plot once: Draw hands its string away at the end. The Plot is held by reference and
// must outlive the object.
class Drawing {
 public:
  explicit Drawing(const Plot& p) : p_(p) {}
  std::string Draw();

 private:
  // Seconds to pixels; valid only after Layout has set the scale.
  double X(double seconds) const { return kLeft + seconds * scale_; }
  void Layout();
  void Title();
  void Grid(double top, double bottom);
  void Axis(double y);
  void Roll();
  void Band(const PlotBand& band, double top);
  void Legend(double top);

  const Plot& p_;
  std::string out_;
  // The length shown in seconds, the pixels per second and the seconds between two axis ticks.
  // Starting at 1, none of them can be a zero divisor or an endless loop step.
  double length_ = 1, scale_ = 1, step_ = 1;
  // A lane's place in the roll, without the strip under it, and the range of keys its notes use;
  // low and high mean nothing until `any` is set.
  struct LaneBox {
    double top, height;
    int low = 0, high = 0;
    bool any = false;
  };
  // Runs parallel to p_.lanes: the same index names the same lane.
  std::vector<LaneBox> lanes_;
  double rollTop_ = kTitleHeight, rollBottom_ = 0, strip_ = 0;
  bool otherRow_ = false;  // marks on a channel that has no lane
  // Per kind of roll mark, its row in the strip, or kRollMarkKinds where the song has none of that
  // kind.
  std::array<size_t, kRollMarkKinds> rollRows_{};
  double height_ = 0;
  std::vector<std::string> verdict_;
  struct Label {
    size_t row;
    double x0, x1;
  };
  std::vector<Label> labels_;  // the worst marks' labels placed in the band being drawn
};

// Text in lines of at most `width` bytes, broken at spaces; at most `lines` of them.
std::vector<std::string> Wrap(std::string_view text, size_t width, size_t lines) {
  std::vector<std::string> out;
  while (!text.empty() && out.size() < lines) {
    size_t cut = text.size();
    // The last line allowed is not broken but takes all that remains, so no words are lost, though
    // it may be longer than `width`.
    if (cut > width && out.size() + 1 < lines) {
      // The search may find the space at index `width` itself, which gives a line of exactly
      // `width` bytes. With no space to break at, the word is cut.
      cut = text.rfind(' ', width);
      if (cut == std::string_view::npos || cut == 0) cut = width;
    }
    out.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return out;
}

void Drawing::Layout() {
  verdict_ = Wrap(p_.verdict, 150, 3);
  // Title height already includes one verdict line; each further line moves the roll down by 18
  // pixels, so three lines start it at 86 + 36 = 122.
  rollTop_ = kTitleHeight + kVerdictLine * double(std::max<size_t>(verdict_.size(), 1) - 1);
  double end = 0;
  for (const PlotNote& n : p_.notes) end = std::max(end, double(n.end));
  for (const auto& kind : p_.roll)
    for (const PlotMark& m : kind) end = std::max(end, double(m.seconds));
  // The bands count towards the length too, as a player may sound a note after the song's last
  // one. The same pass learns whether any mark names a lane that does not exist, which gives every
  // band one extra row at the bottom.
  for (const PlotBand& b : p_.bands)
    for (const auto& kind : b.marks)
      for (const PlotMark& m : kind) {
        end = std::max(end, double(m.seconds));
        otherRow_ = otherRow_ || m.lane >= p_.lanes.size();
      }
  // A plot without notes or marks gets a length of one second, which avoids a division by zero
  // below.
  length_ = end > 0 ? end : 1;
  scale_ = kPlotWidth / length_;
  // Ticks at least 80 pixels apart, on a round number of seconds.
  static const double kSteps[] = {0.1, 0.2, 0.25, 0.5, 1,   2,   5,    10,   15,  20,
                                  30,  60,  120,  300, 600, 900, 1800, 3600, 7200};
  // The longest step stands if no entry reaches 80 pixels. Otherwise the first that does wins: 180
  // seconds give 1140 / 180 = 6.33 pixels a second, so 10 seconds (63 pixels) is too close and 15
  // seconds (95 pixels) is taken.
  step_ = kSteps[std::size(kSteps) - 1];
  for (double s : kSteps)
    if (s * scale_ >= 80) {
      step_ = s;
      break;
    }
  lanes_.assign(p_.lanes.size(), {});
  for (const PlotNote& n : p_.notes) {
    if (n.lane >= lanes_.size()) continue;
    LaneBox& l = lanes_[n.lane];
    // The first note sets both bounds; without the flag the initial 0 would count as a key and
    // stretch the lane down to it.
    l.low = l.any ? std::min(l.low, int(n.key)) : n.key;
    l.high = l.any ? std::max(l.high, int(n.key)) : n.key;
    l.any = true;
  }
  size_t rows = 0;
  // Kinds the song has take the rows 0, 1 and so on without gaps. If only kinds 0 and 2 have marks
  // they get rows 0 and 1, and the strip is 2 * 4 + 2 = 10 pixels high under every lane.
  for (size_t k = 0; k < kRollMarkKinds; ++k) rollRows_[k] = p_.roll[k].empty() ? kRollMarkKinds : rows++;
  strip_ = rows ? double(rows) * kRollStripRow + 2 : 0;
  double y = rollTop_;
  for (size_t i = 0; i < lanes_.size(); ++i) {
    LaneBox& l = lanes_[i];
    if (p_.lanes[i].drum) {
      l.height = kDrumLane;
    } else {
      const int range = l.any ? l.high - l.low + 1 : 1;
      // Up to 5 pixels a key, down to 1.25 for a voice spread over many octaves.
      const double perKey = std::clamp(56.0 / range, 1.25, 5.0);
      // The 8 pixels are a margin of 4 above and below the keys. A range of 5 keys at 5 pixels
      // needs 33 and is raised to 36; 60 keys at the least 1.25 need 75 + 8 = 83.
      l.height = std::max(kMinLane, std::ceil(range * perKey) + 8);
    }
    l.top = y;
    y += l.height + strip_ + kLaneGap;
  }
  rollBottom_ = y;
  const double rows1 = double(p_.lanes.size() + otherRow_);
  // Must follow the steps in Draw: the height of a band is added up the same way there, and the
  // final 76 pixels with the axis height before them hold the lower axis and the legend. A change
  // to one without the other clips the picture or leaves it blank below.
  height_ = rollBottom_ + kAxisHeight + double(p_.bands.size()) * (kBandHeader + rows1 * kRow + kBandGap) +
            kAxisHeight + 76;
}

void Drawing::Title() {
  out_ +=
      "<text x=\"16\" y=\"28\" font-size=\"20\" font-weight=\"bold\">" + Escaped(p_.song, 90) + "</text>\n";
  out_ += "<text x=\"16\" y=\"50\" font-size=\"13\" fill=\"#444\">bank " + Escaped(p_.bank, 60) +
          " \u00b7 CMF " + Escaped(p_.cmf, 60) + " \u00b7 " +
          (p_.writtenFor.empty() ? std::string("written for a family not known")
                                 : "written for " + Escaped(p_.writtenFor, 40)) +
          "</text>\n";
  for (size_t i = 0; i < verdict_.size(); ++i)
    out_ += "<text x=\"16\" y=\"" + Num(72 + kVerdictLine * double(i)) +
            "\" font-size=\"14\" font-weight=\"bold\">" + Escaped(verdict_[i]) + "</text>\n";
}

void Drawing::Grid(double top, double bottom) {
  std::string path;
  // The small allowance keeps the tick at the very end when repeated adding of the step lands a
  // hair beyond the length.
  for (double t = 0; t <= length_ + 1e-9; t += step_)
    path += "M" + Num(X(t)) + " " + Num(top) + "V" + Num(bottom);
  Append(out_, "<path d=\"%s\" stroke=\"#d8dde3\" stroke-width=\"1\"/>\n", path.c_str());
}

void Drawing::Axis(double y) {
  std::string path = "M" + Num(kLeft) + " " + Num(y) + "H" + Num(kLeft + kPlotWidth);
  std::string labels;
  for (double t = 0; t <= length_ + 1e-9; t += step_) {
    path += "M" + Num(X(t)) + " " + Num(y) + "v5";
    char buf[32];
    std::snprintf(buf, sizeof buf, step_ < 1 ? "%.1f" : "%.0f", t);
    labels += "<text x=\"" + Num(X(t)) + "\" y=\"" + Num(y + 17) + "\">" + buf + "</text>";
  }
  Append(out_, "<path d=\"%s\" stroke=\"#333\" stroke-width=\"1\"/>\n", path.c_str());
  out_ += "<g font-size=\"11\" text-anchor=\"middle\" fill=\"#333\">" + labels + "</g>\n";
  Append(out_, "<text x=\"%s\" y=\"%s\" font-size=\"11\" text-anchor=\"end\" fill=\"#333\">seconds</text>\n",
         Num(kLeft - 8).c_str(), Num(y + 17).c_str());
}

void Drawing::Roll() {
  // Lanes and their labels.
  for (size_t i = 0; i < lanes_.size(); ++i) {
    // The background reaches over the strip as well, so that the roll marks visibly belong to the
    // lane above them.
    const LaneBox& l = lanes_[i];
    const PlotLane& lane = p_.lanes[i];
    Append(out_, "<rect x=\"8\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"%s\"/>\n", Num(l.top).c_str(),
           Num(kWidth - kRight - 8).c_str(), Num(l.height + strip_).c_str(), i % 2 ? "#ffffff" : "#f2f5f8");
    if (lane.drum) {
      Append(out_,
             "<text x=\"14\" y=\"%s\" font-size=\"12\"><tspan font-weight=\"bold\">%s</tspan> %s</text>\n",
             Num(l.top + l.height / 2 + 4).c_str(), Escaped(lane.name, 18).c_str(),
             Escaped(lane.instrument, 12).c_str());
    } else {
      Append(out_, "<text x=\"14\" y=\"%s\" font-size=\"12\" font-weight=\"bold\">%s</text>\n",
             Num(l.top + 15).c_str(), Escaped(lane.name, 28).c_str());
      Append(out_, "<text x=\"14\" y=\"%s\" font-size=\"11\" fill=\"#555\">%s</text>\n",
             Num(l.top + 29).c_str(), Escaped(lane.instrument, 30).c_str());
    }
  }
  // After the lane backgrounds, which would cover it, and before the notes, which lie over it.
  Grid(rollTop_, rollBottom_);
  // The notes, a path a lane: per key, bars closer than a pixel column merged.
  std::vector<std::vector<const PlotNote*>> byLane(lanes_.size());
  for (const PlotNote& n : p_.notes)
    if (n.lane < lanes_.size()) byLane[n.lane].push_back(&n);
  for (size_t i = 0; i < lanes_.size(); ++i) {
    const LaneBox& l = lanes_[i];
    const bool drum = p_.lanes[i].drum;
    const int range = l.any ? l.high - l.low + 1 : 1;
    // Worked out again from the final height, so that a lane raised to the minimum spreads its
    // keys over the whole of it: 5 keys in 36 pixels get 28 / 5 = 5.6 each, with bars of 5.
    const double perKey = drum ? 0 : (l.height - 8) / range;
    const double bar = drum ? 10 : std::clamp(std::round(perKey), 2.0, 5.0);
    // Brings equal keys together, so that the loop below takes one key's notes at a time. Merge
    // then puts each group in order of time.
    std::sort(byLane[i].begin(), byLane[i].end(),
              [](const PlotNote* a, const PlotNote* b) { return a->key < b->key; });
    std::string path;
    std::vector<Item> items;
    for (size_t a = 0; a < byLane[i].size();) {
      size_t b = a;
      const int key = byLane[i][a]->key;
      items.clear();
      // A drum lane has a single row, so its first pass takes all its notes whatever their keys.
      for (; b < byLane[i].size() && (drum || byLane[i][b]->key == key); ++b) {
        const PlotNote& n = *byLane[i][b];
        const double x0 = X(n.start), w = (n.end - n.start) * scale_;
        // A break before the next note where there is room for one.
        items.push_back({x0, x0 + (w > 2 ? w - 0.5 : 1), n.start, 0});
      }
      // The highest key lies at the top; the bar is centred in its key's share of the height.
      const double y = std::round(drum ? l.top + (l.height - bar) / 2
                                       : l.top + 4 + (l.high - key) * perKey + (perKey - bar) / 2);
      // Short notes are drawn one pixel wide, so with this slack those starting 1 pixel apart join
      // into one bar while those 1.8 pixels apart keep a gap.
      for (const Run& r : Merge(items, 0.5)) Rect(path, r.x0, y, r.x1 - r.x0, bar);
      a = b;
    }
    if (!path.empty())
      Append(out_, "<path fill=\"%s\" d=\"", kLaneColour[i % std::size(kLaneColour)]),
          out_ += path + "\"/>\n";
  }
  // What no CMF carries, in a strip under each lane, a row for each kind the song has.
  for (size_t k = 0; k < kRollMarkKinds; ++k) {
    if (rollRows_[k] == kRollMarkKinds) continue;
    // Marks on a lane that does not exist are left out here, unlike in the bands, since the roll
    // has no row for them. The legend's count still includes them.
    std::vector<std::vector<Item>> items(lanes_.size());
    for (const PlotMark& m : p_.roll[k])
      if (m.lane < lanes_.size())
        items[m.lane].push_back({X(m.seconds) - 1, X(m.seconds) + 1, m.seconds, m.amount});
    std::string path;
    for (size_t i = 0; i < lanes_.size(); ++i)
      for (const Run& r : Merge(items[i], 0))
        Rect(path, r.x0, lanes_[i].top + lanes_[i].height + 1 + double(rollRows_[k]) * kRollStripRow,
             r.x1 - r.x0, kRollStripRow - 1);
    // The path goes in directly because it may be far longer than Append's buffer.
    Append(out_, "<path fill=\"%s\" d=\"", kRollColour[k]);
    out_ += path + "\"/>\n";
  }
}

void Drawing::Band(const PlotBand& band, double top) {
  const size_t rows = p_.lanes.size() + otherRow_;
  labels_.clear();
  const bool own = !p_.writtenFor.empty() && band.family == p_.writtenFor;
  // The id comes from the band's position in p_.bands, so the argument must be a reference to an
  // element of that vector, not to a copy.
  Append(out_, "<text id=\"band%zu\" x=\"14\" y=\"%s\" font-size=\"12\" font-weight=\"bold\">%s%s</text>\n",
         size_t(&band - p_.bands.data()), Num(top + 15).c_str(), Escaped(band.family, 30).c_str(),
         own ? " \u2605" : "");
  // The summary: per kind its count and its worst.
  std::string summary;
  // Counts marks before merging, so the summary gives the true number however crowded the row is.
  size_t total = 0;
  for (size_t k = 0; k < kMarkKinds; ++k) {
    const auto& marks = band.marks[k];
    if (marks.empty()) continue;
    total += marks.size();
    const MarkKind kind = static_cast<MarkKind>(k);
    // For kinds with an amount the largest wins, for the others the earliest, which the text then
    // calls "first" rather than "worst".
    const PlotMark* worst = &marks[0];
    for (const PlotMark& m : marks)
      if (HasAmount(kind) ? m.amount > worst->amount : m.seconds < worst->seconds) worst = &m;
    summary +=
        "<tspan fill=\"" + std::string(kMarkColour[k]) + "\">\u25a0 " + kMarkName[k] + " " +
        std::to_string(marks.size()) + "</tspan> <tspan fill=\"#444\">(" +
        (HasAmount(kind) ? "worst " + Amount(kind, worst->amount) + " at " : std::string("first at ")) +
        Seconds(worst->seconds) + ")</tspan>   ";
  }
  if (total == 0) summary = "<tspan fill=\"#2e7d32\">every note plays as the song</tspan>";
  // Preserving spaces keeps the three blanks that part one kind from the next; SVG would otherwise
  // collapse them to one.
  Append(out_, "<text x=\"%s\" y=\"%s\" font-size=\"12\" xml:space=\"preserve\">", Num(kLeft).c_str(),
         Num(top + 15).c_str());
  out_ += summary + "</text>\n";
  const double rowsTop = top + kBandHeader;
  // A row per lane, in the roll's order.
  std::string labels;
  for (size_t i = 0; i < rows; ++i) {
    const double y = rowsTop + double(i) * kRow;
    Append(out_, "<rect id=\"band%zu-lane%zu\" x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"%s\"/>\n",
           size_t(&band - p_.bands.data()), i, Num(kLeft).c_str(), Num(y).c_str(), Num(kPlotWidth).c_str(),
           Num(kRow).c_str(), i % 2 ? "#fbfcfd" : "#eef1f5");
    labels += "<text x=\"" + Num(kLeft - 8) + "\" y=\"" + Num(y + kRow - 3) + "\">" +
              (i < p_.lanes.size() ? Escaped(p_.lanes[i].name, 24) : std::string("other channels")) +
              "</text>";
  }
  out_ += "<g font-size=\"10\" text-anchor=\"end\" fill=\"#555\">" + labels + "</g>\n";
  Grid(rowsTop, rowsTop + double(rows) * kRow);
  // The marks, a path a kind; a run of several carries its count beside it, where
  // the row has room before its next run.
  std::string counts, worst;
  // The order also decides who gets label room: a kind drawn earlier places its label first, and
  // later ones must keep clear of it.
  for (MarkKind kind : kDrawOrder) {
    const size_t k = static_cast<size_t>(kind);
    if (band.marks[k].empty()) continue;
    std::vector<std::vector<Item>> items(rows);
    for (const PlotMark& m : band.marks[k]) {
      // A lane beyond the last goes to the bottom row. Layout has added the row for other channels
      // whenever such a mark exists, so `rows` is at least 1 here and no real lane takes the mark.
      const size_t row = std::min<size_t>(m.lane, rows - 1);
      // Marks are 3 pixels wide, so two less than 3 pixels apart merge. Kinds without an amount
      // pass their negated time, which makes the earliest mark the largest and so the worst: -2
      // beats -5.
      items[row].push_back(
          {X(m.seconds) - 1.5, X(m.seconds) + 1.5, m.seconds, HasAmount(kind) ? m.amount : -m.seconds});
    }
    std::string path;
    const Run* worstRun = nullptr;
    size_t worstRow = 0;
    // Kept until the kind is finished because worstRun points into it. The outer vector has its
    // size from the start and each inner one is filled before it is read, so the pointer stays
    // valid.
    std::vector<std::vector<Run>> runs(rows);
    for (size_t i = 0; i < rows; ++i) {
      runs[i] = Merge(items[i], 0);
      const double y = rowsTop + double(i) * kRow + 1;
      for (size_t j = 0; j < runs[i].size(); ++j) {
        const Run& r = runs[i][j];
        Rect(path, r.x0, y, r.x1 - r.x0, kRow - 2);
        if (!worstRun || r.worst > worstRun->worst) worstRun = &r, worstRow = i;
        if (r.count < 2) continue;
        const std::string n = std::to_string(r.count);
        // An estimate of 5.5 pixels a digit. A count of 12 takes 11, so it goes inside a run at
        // least 17 wide, or beside one with 14 free pixels after it; failing both, it is left out.
        const double width = 5.5 * double(n.size());
        const double room = (j + 1 < runs[i].size() ? runs[i][j + 1].x0 : kLeft + kPlotWidth) - r.x1;
        if (r.x1 - r.x0 >= width + 6) {  // inside a wide run
          counts += "<text x=\"" + Num((r.x0 + r.x1) / 2) + "\" y=\"" + Num(y + kRow - 4) +
                    "\" fill=\"#ffffff\" text-anchor=\"middle\">" + n + "</text>";
        } else if (room >= width + 3) {  // else beside it, where the row has room
          counts += "<text x=\"" + Num(r.x1 + 1.5) + "\" y=\"" + Num(y + kRow - 4) + "\" fill=\"" +
                    kMarkColour[k] + "\">" + n + "</text>";
        }
      }
    }
    Append(out_, "<path fill=\"%s\" d=\"", kMarkColour[k]);
    out_ += path + "\"/>\n";
    // The worst of the kind ringed, with its amount and time beside it where another
    // kind's label leaves room: on the right, else on the left.
    const double cx = X(worstRun->worstAt), cy = rowsTop + (double(worstRow) + 0.5) * kRow;
    worst += "<circle cx=\"" + Num(cx) + "\" cy=\"" + Num(cy) + "\" r=\"7\" fill=\"none\" stroke=\"" +
             kMarkColour[k] + "\" stroke-width=\"1.5\"/>";
    const std::string label =
        (HasAmount(kind) ? Amount(kind, worstRun->worst) + ", " : std::string()) + Seconds(worstRun->worstAt);
    const double width = 6.5 * double(label.size());
    // If neither side is inside the plot and at least 4 pixels clear of the row's other labels,
    // the ring stays without text; the band's summary still names the kind's worst.
    for (const bool right : {true, false}) {
      const Label box{worstRow, right ? cx + 10 : cx - 10 - width, right ? cx + 10 + width : cx - 10};
      if (box.x0 < kLeft || box.x1 > kLeft + kPlotWidth) continue;
      if (std::any_of(labels_.begin(), labels_.end(), [&](const Label& l) {
            return l.row == box.row && l.x0 < box.x1 + 4 && box.x0 < l.x1 + 4;
          }))
        continue;
      labels_.push_back(box);
      worst += "<text x=\"" + Num(right ? box.x0 : box.x1) + "\" y=\"" + Num(cy + 4) + "\" fill=\"" +
               kMarkColour[k] + "\"" + (right ? "" : " text-anchor=\"end\"") + ">" + label + "</text>";
      break;
    }
  }
  // Held back until all kinds are drawn, since a later kind's path would otherwise paint over the
  // numbers.
  if (!counts.empty()) out_ += "<g font-size=\"9\">" + counts + "</g>\n";
  // Drawn twice, a white outline first, so that they read over the marks.
  if (!worst.empty())
    out_ +=
        "<g font-size=\"10\" font-weight=\"bold\"><g stroke=\"#ffffff\" stroke-width=\"3\" "
        "stroke-linejoin=\"round\">" +
        worst + "</g>" + worst + "</g>\n";
}

void Drawing::Legend(double top) {
  std::string s;
  double x = kLeft;
  s += "<text x=\"14\" y=\"" + Num(top + 12) + "\" font-weight=\"bold\">marks in the bands</text>";
  for (size_t k = 0; k < kMarkKinds; ++k) {
    s += "<rect x=\"" + Num(x) + "\" y=\"" + Num(top + 2) + "\" width=\"8\" height=\"11\" fill=\"" +
         kMarkColour[k] + "\"/><text x=\"" + Num(x + 12) + "\" y=\"" + Num(top + 12) +
         "\"><tspan font-weight=\"bold\">" + kMarkName[k] + "</tspan> " + kMarkMeaning[k] + "</text>";
    // The next entry starts after an estimated 6 pixels a letter: "timing" and its meaning have 33
    // letters, so the following one begins 32 + 198 = 230 pixels to the right. Longer wording can
    // push the last entries off the page.
    x += 32 + 6.0 * double(std::string_view(kMarkName[k]).size() + std::string_view(kMarkMeaning[k]).size());
  }
  x = kLeft;
  s += "<text x=\"14\" y=\"" + Num(top + 32) + "\" font-weight=\"bold\">marks under the roll</text>";
  for (size_t k = 0; k < kRollMarkKinds; ++k) {
    s += "<rect x=\"" + Num(x) + "\" y=\"" + Num(top + 25) + "\" width=\"8\" height=\"6\" fill=\"" +
         kRollColour[k] + "\"/><text x=\"" + Num(x + 12) + "\" y=\"" + Num(top + 32) + "\">" + kRollName[k] +
         " (" + std::to_string(p_.roll[k].size()) + ")</text>";
    x += 260;
  }
  s += "<text x=\"" + Num(kLeft) + "\" y=\"" + Num(top + 52) +
       "\" fill=\"#444\">what no CMF carries; a number beside a mark counts the notes merged into it (closer "
       "than "
       "a pixel); a ring marks the worst of each kind</text>";
  out_ += "<g font-size=\"11\">" + s + "</g>\n";
}

std::string Drawing::Draw() {
  // Must come first: the height goes into the opening tag, before anything below it is drawn.
  Layout();
  const std::string w = Num(kWidth), h = Num(height_);
  out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" + h +
          "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
  out_ += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#ffffff\"/>\n";
  Title();
  Roll();
  Axis(rollBottom_ + 2);
  double y = rollBottom_ + kAxisHeight;
  for (const PlotBand& b : p_.bands) {
    // The top passed here and the advance after it use the same row count as Band, the extra row
    // included, so that bands neither overlap nor drift from the height set in Layout.
    Band(b, y);
    y += kBandHeader + double(p_.lanes.size() + otherRow_) * kRow + kBandGap;
  }
  Axis(y - kBandGap + 4);
  Legend(y + kAxisHeight - 4);
  out_ += "</svg>\n";
  // A member is not moved by a plain return, which would copy the whole document.
  return std::move(out_);
}

}  // namespace

// The temporary Drawing ends with this statement, so its reference to the plot is never held
// beyond the call.
std::string DrawPlot(const Plot& plot) { return Drawing(plot).Draw(); }

}  // namespace tambrilo::rol2cmf
