// The guarded reader of result files: the file's kind and size, the JSON's depth and
// size, then the codec reads the layout version and every field by type and range.
#include "result_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "run_codec.h"
#include "saved_run.h"

namespace {

using nlohmann::json;

// The whole content of a regular file of at most MaxResultFileBytes. A device, a FIFO,
// a socket or a directory is refused before a byte is read, so that /dev/zero cannot
// grow memory and a FIFO without a writer cannot hang the run.
std::string ReadGuarded(const std::string& Path, const std::string& Name) {
  // Non-blocking, so that opening a FIFO returns at once; the check below refuses it.
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (Fd < 0) throw TResultFileError(Name + ": cannot read it: " + std::strerror(errno));
  struct TCloser {
    int FFd;
    ~TCloser() { ::close(FFd); }
  } Closer{Fd};
  struct stat Info {};
  if (::fstat(Fd, &Info) != 0) throw TResultFileError(Name + ": cannot read it: " + std::strerror(errno));
  if (!S_ISREG(Info.st_mode)) {
    const char* Kind = S_ISDIR(Info.st_mode)    ? "a directory"
                       : S_ISFIFO(Info.st_mode) ? "a FIFO"
                       : S_ISCHR(Info.st_mode)  ? "a character device"
                       : S_ISBLK(Info.st_mode)  ? "a block device"
                                                : "a socket";
    throw TResultFileError(Name + ": " + Kind + ", not a regular file");
  }
  const std::string Limit = "a result file has at most " + std::to_string(MaxResultFileBytes / (1024 * 1024)) + " MiB";
  if (Info.st_size > MaxResultFileBytes)
    throw TResultFileError(Name + ": " + std::to_string(Info.st_size) + " bytes; " + Limit);
  constexpr auto Largest = static_cast<std::size_t>(MaxResultFileBytes);
  std::string Content;
  Content.resize(static_cast<std::size_t>(Info.st_size) + 1);
  std::size_t Got = 0;
  // The file may grow while it is read: one byte more than the limit tells.
  for (;;) {
    if (Got == Content.size()) {
      if (Content.size() > Largest) throw TResultFileError(Name + ": it grew while it was read; " + Limit);
      Content.resize(std::min(Content.size() * 2, Largest + 1));
    }
    const ssize_t Count = ::read(Fd, Content.data() + Got, Content.size() - Got);
    if (Count < 0 && errno == EINTR) continue;
    if (Count < 0) throw TResultFileError(Name + ": cannot read it: " + std::strerror(errno));
    if (Count == 0) break;
    Got += static_cast<std::size_t>(Count);
  }
  Content.resize(Got);
  return Content;
}

// The one pass over the text that builds the document: it stops at the first syntax
// error, at a number no double can hold (naming the field it was meant for), at nesting
// deeper than a result file has and at more values than one holds, so that the
// document stays within a few times the file's size.
class TShapeCheck {
public:
  explicit TShapeCheck(json& Document) : FDocument(Document, false) {}

  std::string FProblem;

  bool null() { return Passing() && Value() && FDocument.null(); }
  bool boolean(bool Flag) { return Passing() && Value() && FDocument.boolean(Flag); }
  bool number_integer(json::number_integer_t Number) {
    return Passing() && Value() && FDocument.number_integer(Number);
  }
  bool number_unsigned(json::number_unsigned_t Number) {
    return Passing() && Value() && FDocument.number_unsigned(Number);
  }
  bool number_float(json::number_float_t Number, const json::string_t& Text) {
    return Passing() && Value() && FDocument.number_float(Number, Text);
  }
  bool string(json::string_t& Text) {
    if (FPassing == TPassing::Lines) return Value();
    return Passing() && Value() && FDocument.string(Text);
  }
  bool binary(json::binary_t& Bytes) { return Passing() && Value() && FDocument.binary(Bytes); }
  bool start_object(std::size_t Size) { return Passing() && Open(false) && FDocument.start_object(Size); }
  bool key(json::string_t& Key) {
    TFrame& Frame = FFrames.back();
    Frame.FKey = Key;
    // The parser would keep the last of two equal keys: a file that says two things of
    // one field says neither.
    if (!Frame.FKeys.insert(Key).second) {
      FProblem = Path() + " is given twice";
      return false;
    }
    // The run's warnings are the views' words, written for the reader of the file and
    // worded anew from the record when it is drawn: checked as they pass, never kept.
    if (FFrames.size() == 1 && Key == PassedLines) {
      FPassing = TPassing::Awaited;
      return true;
    }
    return FDocument.key(Key);
  }
  bool end_object() { return Close() && FDocument.end_object(); }
  bool start_array(std::size_t Size) {
    if (FPassing == TPassing::Awaited) {
      FPassing = TPassing::Lines;
      return Open(true);
    }
    return Passing() && Open(true) && FDocument.start_array(Size);
  }
  bool end_array() {
    if (FPassing == TPassing::Lines) {
      FPassing = TPassing::None;
      return Close();
    }
    return Close() && FDocument.end_array();
  }
  bool parse_error(std::size_t, const std::string& Token, const json::exception& Error) {
    // 406: a number beyond any double, 1e999 or -1e400.
    if (Error.id == 406) FProblem = Path() + " is " + Token + ", not a number a double can hold";
    else FProblem = std::string("not JSON (") + Error.what() + ")";
    return false;
  }

private:
  // The key whose lines pass unkept, and where the pass stands: none, its value
  // awaited (a list), within the list (texts only).
  static constexpr const char* PassedLines = "warnings";
  enum class TPassing { None, Awaited, Lines };
  TPassing FPassing = TPassing::None;
  // Any value but the list of texts expected where lines pass is refused.
  bool Passing() {
    if (FPassing == TPassing::None) return true;
    FProblem = std::string("lacks ") + PassedLines + " or it has the wrong type";
    return false;
  }

  struct TFrame {
    bool FArray = false;
    std::size_t FIndex = 0;
    std::string FKey;
    std::set<std::string> FKeys;
  };
  std::vector<TFrame> FFrames;
  nlohmann::detail::json_sax_dom_parser<json> FDocument;

  // Where the value being read goes: "cells[3].width".
  std::string Path() const {
    std::string Where;
    for (const TFrame& Frame : FFrames) {
      if (Frame.FArray) {
        Where.append(1, '[').append(std::to_string(Frame.FIndex)).append(1, ']');
      } else {
        if (!Where.empty()) Where.append(1, '.');
        Where.append(Frame.FKey);
      }
    }
    return Where.empty() ? "the document" : Where;
  }
  std::size_t FValues = 0;

  bool Value() {
    if (!FFrames.empty() && FFrames.back().FArray) ++FFrames.back().FIndex;
    if (++FValues > MaxResultFileValues) {
      FProblem = "more than " + std::to_string(MaxResultFileValues) + " values; a result file has fewer";
      return false;
    }
    return true;
  }
  bool Open(bool Array) {
    if (FFrames.size() >= static_cast<std::size_t>(MaxResultFileDepth)) {
      FProblem = Path() + " is nested deeper than the " + std::to_string(MaxResultFileDepth) +
                 " levels a result file has";
      return false;
    }
    FFrames.push_back({Array, 0, {}, {}});
    return true;
  }
  bool Close() {
    FFrames.pop_back();
    return Value();
  }
};

}  // namespace

namespace {

json ParseChecked(const std::string& Text, const std::string& Name) {
  json Document;
  TShapeCheck Shape(Document);
  if (!json::sax_parse(Text, &Shape)) throw TResultFileError(Name + ": " + Shape.FProblem);
  return Document;
}

}  // namespace

TResultFile ReadResultText(const std::string& Text, const std::string& Name) {
  return DecodeRun(ParseChecked(Text, Name), Name);
}

TResultFile ReadResultFile(const std::string& Path, const std::string& Name) {
  // The file's text goes once the document is built, before the record is.
  json Document = ParseChecked(ReadGuarded(Path, Name), Name);
  return DecodeRun(Document, Name);
}

namespace {

std::string BaselineName(const std::string& Path) { return "baseline '" + Path + "'"; }

}  // namespace

TSavedRun ReadBaselineText(const std::string& Text, const std::string& Path) {
  try {
    return SavedRunOf(ReadResultText(Text, BaselineName(Path)).FRecord, Path);
  } catch (const TResultFileError& Error) {
    throw TBaselineError(Error.what());
  }
}

TSavedRun ReadBaseline(const std::string& Path) {
  try {
    return ReadBaselineText(ReadGuarded(Path, BaselineName(Path)), Path);
  } catch (const TBaselineError&) {
    throw;
  } catch (const TResultFileError& Error) {
    throw TBaselineError(Error.what());
  }
}
