// A kernel's fingerprint from /proc/self/exe: its symbol gives the bytes, the
// relocations the link kept (-Wl,--emit-relocs) the fields that hold addresses.
#include "kernel_code.h"

#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// FNV-1a, 64 bits: a fingerprint tells same from different, it guards against no one.
class TFingerprint {
public:
  // The state carries over between calls, so the order in which values are added is part of the
  // fingerprint.
  void Add(const void* Data, std::size_t Size) {
    const auto* Bytes = static_cast<const unsigned char*>(Data);
    for (std::size_t I = 0; I < Size; ++I) FHash = (FHash ^ Bytes[I]) * 0x100000001b3ull;
  }
  // Hashes the value's bytes in memory, so the width of T counts: changing a variable from 64 to
  // 32 bits changes the fingerprint.
  template <typename T> void AddValue(T Value) { Add(&Value, sizeof Value); }
  std::string Text() const {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string Hex(16, '0');
    // The highest four bits come first (shift 60 for I = 0, shift 0 for I = 15), and leading zeros
    // are kept.
    for (int I = 0; I < 16; ++I) Hex[static_cast<std::size_t>(I)] = Digits[(FHash >> (60 - 4 * I)) & 0xf];
    return Hex;
  }

private:
  uint64_t FHash = 0xcbf29ce484222325ull;
};

// The main program's load bias: the first object dl_iterate_phdr reports.
int FirstObject(dl_phdr_info* Info, std::size_t, void* Bias) {
  *static_cast<uintptr_t*>(Bias) = Info->dlpi_addr;
  // A nonzero result ends the iteration, so later shared libraries cannot overwrite the bias.
  return 1;
}

// The bytes of the address field a relocation of Type fills in.
std::size_t FieldBytes(uint32_t Type) {
  switch (Type) {
    case R_X86_64_64:
    case R_X86_64_PC64:
    case R_X86_64_GOTOFF64:
    case R_X86_64_GOTPC64:
    case R_X86_64_GOTPCREL64: return 8;
    default: return 4;
  }
}

template <typename T> bool Read(const std::vector<char>& File, uint64_t Offset, T& Value) {
  // Offset is compared first so that the subtraction cannot wrap; adding sizeof(T) to a huge
  // offset from a damaged header could.
  if (Offset > File.size() || File.size() - Offset < sizeof(T)) return false;
  std::memcpy(&Value, File.data() + Offset, sizeof(T));
  return true;
}

}  // namespace

// Goes from the run-time address to the linked address, its symbol, that symbol's bytes in the
// file, and finally a hash with the address fields blanked. Why is written only on failure.
std::optional<TKernelCode> KernelCodeAt(uintptr_t Address, std::string& Why) {
  uintptr_t Bias = 0;
  dl_iterate_phdr(FirstObject, &Bias);
  // Symbols hold linked addresses: with a bias of 0x555555554000, run-time address 0x555555558000
  // becomes 0x4000.
  const uint64_t Start = Address - Bias;
  std::ifstream Stream("/proc/self/exe", std::ios::binary);
  const std::vector<char> File((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
  Elf64_Ehdr Header;
  // Read must succeed before the other tests look at Header, which is uninitialised until then.
  if (!Stream.is_open() || !Read(File, 0, Header) || std::memcmp(Header.e_ident, ELFMAG, SELFMAG) != 0 ||
      Header.e_ident[EI_CLASS] != ELFCLASS64 || Header.e_shentsize != sizeof(Elf64_Shdr)) {
    Why = "the program's own file cannot be read as a 64-bit ELF file";
    return std::nullopt;
  }
  std::vector<Elf64_Shdr> Sections(Header.e_shnum);
  for (std::size_t I = 0; I < Sections.size(); ++I)
    if (!Read(File, Header.e_shoff + I * sizeof(Elf64_Shdr), Sections[I])) {
      Why = "the program's section table is cut short";
      return std::nullopt;
    }
  // The function's symbol, and the symbol table the relocations name.
  const Elf64_Shdr* SymbolTable = nullptr;
  Elf64_Sym Function{};
  for (const Elf64_Shdr& Section : Sections) {
    if (Section.sh_type != SHT_SYMTAB || Section.sh_entsize != sizeof(Elf64_Sym)) continue;
    SymbolTable = &Section;
    for (uint64_t Offset = Section.sh_offset; Offset + sizeof(Elf64_Sym) <= Section.sh_offset + Section.sh_size;
         Offset += sizeof(Elf64_Sym)) {
      Elf64_Sym Symbol;
      // A symbol without a size cannot say how many bytes to hash. If several names share the
      // address, the last match is kept.
      if (Read(File, Offset, Symbol) && ELF64_ST_TYPE(Symbol.st_info) == STT_FUNC && Symbol.st_value == Start &&
          Symbol.st_size > 0)
        Function = Symbol;
    }
  }
  if (SymbolTable == nullptr) {
    Why = "the program has no symbol table (stripped)";
    return std::nullopt;
  }
  // Function stays zeroed when nothing matched. The index test also stops reserved values such as
  // SHN_ABS, which name no section.
  if (Function.st_size == 0 || Function.st_shndx >= Sections.size()) {
    Why = "the program's symbol table lists no function at " + CodeAddressText(Start);
    return std::nullopt;
  }
  const Elf64_Shdr& Text = Sections[Function.st_shndx];
  const uint64_t Offset = Text.sh_offset + (Start - Text.sh_addr);
  // If Start lies below the section, the subtraction above has wrapped; this test rejects it
  // before Offset is used to take bytes.
  if (Start < Text.sh_addr || Text.sh_type != SHT_PROGBITS || Offset + Function.st_size > File.size()) {
    Why = "the function lies outside its section's bytes";
    return std::nullopt;
  }
  std::vector<unsigned char> Bytes(File.begin() + static_cast<std::ptrdiff_t>(Offset),
                                   File.begin() + static_cast<std::ptrdiff_t>(Offset + Function.st_size));
  // Each address field is left out, and what it refers to put in: its kind, and the
  // name and offset of a named target (a constant pool's place is an address too).
  TFingerprint Hash;
  const uint32_t StringTable = SymbolTable->sh_link;
  for (const Elf64_Shdr& Section : Sections) {
    if (Section.sh_type != SHT_RELA || Section.sh_info != Function.st_shndx || Section.sh_entsize != sizeof(Elf64_Rela))
      continue;
    for (uint64_t At = Section.sh_offset; At + sizeof(Elf64_Rela) <= Section.sh_offset + Section.sh_size;
         At += sizeof(Elf64_Rela)) {
      Elf64_Rela Relocation;
      // In the linked file r_offset is an address in the same space as Start, so this keeps just
      // the relocations inside the function.
      if (!Read(File, At, Relocation) || Relocation.r_offset < Start || Relocation.r_offset >= Start + Function.st_size)
        continue;
      const uint32_t Type = static_cast<uint32_t>(ELF64_R_TYPE(Relocation.r_info));
      const uint64_t Field = Relocation.r_offset - Start;
      // For a call whose opcode is at offset 0x10, the four bytes 0x11 to 0x14 become zero. The
      // second bound covers a field running past the function's end.
      for (uint64_t I = Field; I < Field + FieldBytes(Type) && I < Bytes.size(); ++I) Bytes[I] = 0;
      Hash.AddValue(Field);
      Hash.AddValue(Type);
      Elf64_Sym Target{};
      // For a section symbol the addend is a place within that section, which shifts with whatever
      // else is linked, so only the field's offset and type are hashed.
      if (!Read(File, SymbolTable->sh_offset + ELF64_R_SYM(Relocation.r_info) * sizeof(Elf64_Sym), Target) ||
          ELF64_ST_TYPE(Target.st_info) == STT_SECTION || StringTable >= Sections.size())
        continue;
      const Elf64_Shdr& Names = Sections[StringTable];
      for (uint64_t I = Names.sh_offset + Target.st_name; I < File.size() && File[I] != '\0'; ++I)
        Hash.AddValue(File[I]);
      Hash.AddValue(Relocation.r_addend);
    }
  }
  // The bytes go in last, because every field must be blanked before they are hashed.
  Hash.Add(Bytes.data(), Bytes.size());
  return TKernelCode{Hash.Text(), Start, Function.st_size};
}
