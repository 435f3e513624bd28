// Line lists: the ordered, duplicate-keeping lists of 8-bit text lines that the
// report draws into, the child runner fills and the run writes to its memo.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Where lines are written. The memo of the window, the console runner's output and
// a plain TStringList all take lines through this, so one run code serves them all.
class TLineSink {
public:
  virtual ~TLineSink() = default;
  virtual void Clear() = 0;
  virtual void Add(const std::string& Line) = 0;
};

class TStringList : public TLineSink {
public:
  void Clear() override { FLines.clear(); }
  void Add(const std::string& Line) override { FLines.push_back(Line); }
  int Count() const { return static_cast<int>(FLines.size()); }
  const std::string& operator[](int Index) const { return FLines.at(static_cast<std::size_t>(Index)); }
  const std::vector<std::string>& Lines() const { return FLines; }

  // Replaces the content by the lines of raw bytes: the text ends at the first zero
  // byte; CR LF, a lone CR and a lone LF each end a line; a final break adds no line.
  void LoadFromBytes(std::string_view Bytes);
  // The same, keeping the first lines only while the memory they hold (HeldBytes of
  // each) stays within MaxBytes; returns how many lines were left out.
  std::size_t LoadFromBytes(std::string_view Bytes, std::size_t MaxBytes);

  // The memory a line held in a list costs at least: its characters and the string
  // object that holds them. A flood of empty lines costs this much per line.
  static std::size_t HeldBytes(std::string_view Line) { return Line.size() + sizeof(std::string); }

private:
  std::vector<std::string> FLines;
};
