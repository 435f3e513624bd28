// The processor's display name: where it is read, how it is tidied, capped and defaulted.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "processor_name.h"

namespace {

// A processor table file of the test's own, removed at the end.
class TTableFile {
public:
  explicit TTableFile(const std::string& Bytes) {
    // A writable array, since mkstemp puts the name it chose in place of the X characters.
    char Name[] = "/tmp/qvx_cpuinfo_XXXXXX";
    const int Fd = ::mkstemp(Name);
    FPath = Name;
    ::close(Fd);
    // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file is closed before a test reads it. A zero byte within Bytes is written too.
    std::ofstream(FPath, std::ios::binary) << Bytes;
  }
  ~TTableFile() { std::remove(FPath.c_str()); }
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

std::string Table(const std::string& Name) {
  // The second processor has another name, so a reader that took the last entry would fail.
  return "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: " + Name +
         "\nflags\t\t: fpu\n\nprocessor\t: 1\nmodel name\t: Second One\n\n";
}

// Control bytes count as blanks, but bytes from 0x80 up, such as E9, must stay. Where char is
// signed they are negative, so a plain comparison with the space would take them for blanks.
TEST(SqueezeSpaces, TidiesBlanks) {
  const std::pair<std::string, std::string> Cases[] = {
      {"  Intel Core  ", "Intel Core"},
      {"Intel  \t Core", "Intel Core"},
      {"a\x01\x1f" "b", "a b"},
      {" \t\r\n ", ""},
      {"", ""},
      {"Caf\xe9  Chip", "Caf\xe9 Chip"},
      {"x", "x"},
  };
  for (const auto& [Input, Expected] : Cases) {
    std::string S = Input;
    SqueezeSpaces(S);
    EXPECT_EQ(S, Expected) << "[" << Input << "]";
  }
}

// The cap of 54 bytes applies after the blanks are squeezed, and the result is not trimmed again:
// 53 letters, two spaces and "bc" become 56 bytes, whose first 54 end in the space.
TEST(GetProcessorName, TidiesCapsAndDefaults) {
  const std::string Word53(53, 'a');
  const std::pair<std::string, std::string> Cases[] = {
      {"  AMD Ryzen 9 7950X 16-Core Processor   ", "AMD Ryzen 9 7950X 16-Core Processor"},
      {"Two  \tWords", "Two Words"},
      {std::string(54, 'n'), std::string(54, 'n')},
      {std::string(55, 'n'), std::string(54, 'n')},
      {Word53 + "  bc", Word53 + " "},  // the cut lands on the space between two words
      {" \t ", "unknow"},
      {"", "unknow"},
      {"Chip\xb5 X", "Chip\xb5 X"},
  };
  for (const auto& [Stored, Expected] : Cases) {
    const TTableFile File(Table(Stored));
    EXPECT_EQ(GetProcessorName(File.Path()), Expected) << "[" << Stored << "]";
  }
}

TEST(GetProcessorName, FallsBackWhenTheNameCannotBeHad) {
  // The first processor has no name, and the search ends with its entry: "Late" is not taken in
  // its place.
  const TTableFile NoName("processor\t: 0\nvendor_id\t: X\n\nprocessor\t: 1\nmodel name\t: Late\n");
  const TTableFile Empty("");
  static const char ZeroBytes[] = "model name\t: \0hidden\n";
  // The explicit length carries the zero byte into the string and leaves out only the literal's
  // terminator. The name ends at that byte, so just a blank remains and the default is given.
  const TTableFile ZeroCut(std::string(ZeroBytes, sizeof ZeroBytes - 1));
  EXPECT_EQ(GetProcessorName(NoName.Path()), "unknow");
  EXPECT_EQ(GetProcessorName(Empty.Path()), "unknow");
  EXPECT_EQ(GetProcessorName(ZeroCut.Path()), "unknow");
  EXPECT_EQ(GetProcessorName("/nonexistent/cpuinfo"), "unknow");
  // A directory opens but cannot be read: the read error is dropped.
  EXPECT_EQ(GetProcessorName("/"), "unknow");
  EXPECT_THROW(ReadProcessorName("/"), std::runtime_error);
}

// Nothing is tidied at this level: of the two leading spaces one is the table's own after the
// colon, the other belongs to the name.
TEST(ReadProcessorName, TakesTheFirstProcessorsValueAsStored) {
  const TTableFile File(Table(" Name  Here "));
  EXPECT_EQ(ReadProcessorName(File.Path()), "  Name  Here ");
}

}  // namespace
