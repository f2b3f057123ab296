/*
 * Compiles resource text into the bytes of a resource container in one forward pass. CompileFile
 * reads the source and hands it to CompileText, which runs a Parser over it; characters become
 * tokens with one token of lookahead, and each statement either adds its resource to the writer at
 * once or, for string tables, collects texts that are packed and added after the last statement.
 * The container is serialized only at the very end. Failure travels as a false return through
 * every level, and the first message recorded, with its line and column, is the one the caller
 * gets.
 */
#include "tools/rescomp/source_parser.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/base/text.h"
#include "platform/system/resource_container.h"
#include "tools/rescomp/version_block.h"

namespace rescomp {
namespace {

using platform::ResourceKey;

enum class Tok { End, Word, Number, String, LBrace, RBrace, Comma };

// Only the field that belongs to the kind is filled. Line and column mark the token's first
// character, so an error found later can still point at it. A default token is End, which Lex
// relies on when the source runs out.
struct Token {
  Tok kind = Tok::End;
  std::string word;     // Word
  uint64_t number = 0;  // Number
  std::u16string text;  // String
  int line = 1;
  int column = 1;
};

struct RtName {
  const char* name;
  uint16_t id;
};

// Words accepted as a statement's type, in either case. A type without an entry here can still be
// given by its number or as a quoted name.
constexpr RtName kTypeNames[] = {
    {"RT_CURSOR", 1},        {"RT_BITMAP", 2},        {"RT_ICON", 3},          {"RT_MENU", 4},
    {"RT_DIALOG", 5},        {"RT_STRING", 6},        {"RT_FONTDIR", 7},       {"RT_FONT", 8},
    {"RT_ACCELERATOR", 9},   {"RT_RCDATA", 10},       {"RT_MESSAGETABLE", 11}, {"RT_GROUP_CURSOR", 12},
    {"RT_GROUP_ICON", 14},   {"RT_VERSION", 16},      {"RT_DLGINCLUDE", 17},   {"RT_PLUGPLAY", 19},
    {"RT_VXD", 20},          {"RT_ANICURSOR", 21},    {"RT_ANIICON", 22},      {"RT_HTML", 23},
    {"RT_MANIFEST", 24},
};

// Compares without regard to ASCII case. Both words must end together, so a mere prefix such as
// DIALOG against DIALOGS does not match.
bool SameWord(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (platform::UpperAscii(static_cast<unsigned char>(a[i])) != platform::UpperAscii(static_cast<unsigned char>(b[i])))
      return false;
  }
  return i == a.size() && !b[i];
}

// Gives -1 for anything but a hex digit, including the '\0' that Cur returns at the end of the
// source, so digit loops stop there without a check of their own.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Named types and resources are folded before they become keys, so "logo" and "Logo" mean the same
// resource and count as a duplicate.
std::u16string Upper(std::u16string s) {
  for (auto& c : s) c = platform::UpperAscii(c);
  return s;
}

// Low byte first, whatever the host's byte order: 0x1234 is stored as 34 12.
void PutWord(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// Serves one source and one Run, since position, strings and error are never reset. Statement
// methods start with the next unread token and return false once Fail has recorded a message;
// callers must then stop and pass the false on.
class Parser {
 public:
  Parser(std::string_view text, const std::string& name, const std::string& base, CompileOutput& out)
      : src_(text), name_(name), base_(base), out_(out) {}

  bool Run(std::string& error) {
    bool ok = ParseAll();
    if (!ok) error = error_;
    return ok;
  }

 private:
  // ---- characters and tokens
  bool AtEnd() const { return pos_ >= src_.size(); }
  // A '\0' may be the end or a zero byte in the source, so code that must tell them apart asks
  // AtEnd as well.
  char Cur() const { return AtEnd() ? '\0' : src_[pos_]; }
  char At(size_t k) const { return pos_ + k < src_.size() ? src_[pos_ + k] : '\0'; }
  // The one place where the position moves, which keeps line and column in step with pos_. Columns
  // count bytes: a two-byte UTF-8 character moves the column by two, and a tab by one.
  void Advance() {
    if (AtEnd()) return;
    if (src_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }

  // Keeps only the first message, as later ones would merely follow from it. Returns false so that
  // callers can write "return Fail(...)". The text has the form name:line:column: message.
  bool Fail(int line, int column, const std::string& message) {
    if (error_.empty()) error_ = name_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
    return false;
  }
  bool Fail(const Token& t, const std::string& message) { return Fail(t.line, t.column, message); }
  bool FailHere(const std::string& message) { return Fail(line_, column_, message); }

  // Skips white space and comments; false on an unterminated comment.
  bool SkipSpace() {
    for (;;) {
      char c = Cur();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        Advance();
      } else if (c == '/' && At(1) == '/') {
        while (!AtEnd() && Cur() != '\n') Advance();
      } else if (c == '/' && At(1) == '*') {
        int l = line_, col = column_;
        Advance();
        Advance();
        while (!AtEnd() && !(Cur() == '*' && At(1) == '/')) Advance();
        if (AtEnd()) return Fail(l, col, "unterminated comment");
        Advance();
        Advance();
      } else {
        return true;
      }
    }
  }

  // One UTF-8 character of a text, strictly decoded.
  bool TakeUtf8(std::u16string& text) {
    // The lead byte's high bits give the number of continuation bytes, and its low bits start the
    // value. A stray continuation byte or a lead byte from 0xF8 up matches no pattern and is
    // refused.
    unsigned char b = static_cast<unsigned char>(Cur());
    int l = line_, col = column_;
    char32_t c;
    int extra;
    if (b < 0x80) {
      c = b;
      extra = 0;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else {
      return Fail(l, col, "invalid UTF-8 in text");
    }
    Advance();
    for (int k = 0; k < extra; ++k) {
      unsigned char cb = static_cast<unsigned char>(Cur());
      if (AtEnd() || (cb & 0xC0) != 0x80) return Fail(l, col, "invalid UTF-8 in text");
      // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
      c = (c << 6) | (cb & 0x3F);
      Advance();
    }
    // The smallest value that needs each length, indexed by the count of continuation bytes. It
    // refuses overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes require.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      return Fail(l, col, "invalid UTF-8 in text");
    // Values beyond 16 bits become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
    // bits 0x3D and lower ten bits 0x200 give D83D DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      text += static_cast<char16_t>(0xD800 + (c >> 10));
      text += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      text += static_cast<char16_t>(c);
    }
    return true;
  }

  // Expects to stand on the opening quote. A text must close on its own line, and an unterminated
  // one is reported at its opening quote. Long texts are continued by adjacent quoted texts, which
  // StringTable joins; the lexer does not.
  bool LexString(Token& t) {
    Advance();  // opening quote
    for (;;) {
      if (AtEnd() || Cur() == '\n') return Fail(t, "unterminated text");
      char c = Cur();
      if (c == '"') {
        Advance();
        return true;
      }
      if (c != '\\') {
        if (!TakeUtf8(t.text)) return false;
        continue;
      }
      int l = line_, col = column_;
      Advance();
      char e = Cur();
      Advance();
      switch (e) {
        case 'n': t.text += u'\n'; break;
        case 'r': t.text += u'\r'; break;
        case 't': t.text += u'\t'; break;
        case '0': t.text += u'\0'; break;
        case '"': t.text += u'"'; break;
        case '\\': t.text += u'\\'; break;
        // Takes exactly four digits, so a hex-like letter after the escape is never swallowed:
        // "\x00e9a" is U+00E9 and then "a". The value is one UTF-16 unit, stored without a
        // surrogate check, so a character beyond U+FFFF needs two escapes.
        case 'x': {
          uint32_t v = 0;
          for (int k = 0; k < 4; ++k) {
            int h = HexValue(Cur());
            if (h < 0) return Fail(l, col, "\\x needs exactly four hex digits");
            v = v * 16 + static_cast<uint32_t>(h);
            Advance();
          }
          t.text += static_cast<char16_t>(v);
          break;
        }
        default:
          return Fail(l, col, "unknown escape in text");
      }
    }
  }

  // The end of the source is a success that yields an End token; false means an error has been
  // recorded.
  bool Lex(Token& t) {
    t = Token();
    if (!SkipSpace()) return false;
    t.line = line_;
    t.column = column_;
    if (AtEnd()) return true;
    char c = Cur();
    if (c == '{' || c == '}' || c == ',') {
      t.kind = c == '{' ? Tok::LBrace : c == '}' ? Tok::RBrace : Tok::Comma;
      Advance();
      return true;
    }
    if (c == '"') {
      t.kind = Tok::String;
      return LexString(t);
    }
    if (c >= '0' && c <= '9') {
      t.kind = Tok::Number;
      std::string digits;
      // Takes letters and underscores too, so "12ab" is reported as one bad number instead of
      // being split into a number and a word.
      while (std::isalnum(static_cast<unsigned char>(Cur())) || Cur() == '_') {
        digits += Cur();
        Advance();
      }
      // A bare "0x" is too short to count as hex and then fails as a decimal number at the x. A
      // leading zero alone has no meaning: 010 is ten.
      bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
      uint64_t v = 0;
      for (size_t i = hex ? 2 : 0; i < digits.size(); ++i) {
        int d = HexValue(digits[i]);
        if (d < 0 || (!hex && d > 9)) return Fail(t, "bad number '" + digits + "'");
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        // Checked after every digit, so v is at most 32 bits wide before the next multiplication
        // and the 64-bit sum cannot wrap, however long the number is.
        if (v > 0xFFFFFFFFull) return Fail(t, "number too large '" + digits + "'");
      }
      t.number = v;
      return true;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      t.kind = Tok::Word;
      while (std::isalnum(static_cast<unsigned char>(Cur())) || Cur() == '_') {
        t.word += Cur();
        Advance();
      }
      return true;
    }
    return FailHere(std::string("unexpected character '") + c + "'");
  }

  // Lexes at most one token ahead and keeps it, so repeated calls give the same token. The pointer
  // refers to ahead_, whose content is moved out by the following Next. While a token is held,
  // pos_ is already past it, so code that reads characters directly must run with nothing peeked.
  bool Peek(Token*& t) {
    if (!peeked_) {
      if (!Lex(ahead_)) return false;
      peeked_ = true;
    }
    t = &ahead_;
    return true;
  }
  bool Next(Token& t) {
    Token* p;
    if (!Peek(p)) return false;
    t = std::move(*p);
    peeked_ = false;
    return true;
  }
  bool Expect(Tok kind, const char* what, Token& t) {
    if (!Next(t)) return false;
    if (t.kind != kind) return Fail(t, std::string("expected ") + what);
    return true;
  }
  bool ExpectWord(const char* word) {
    Token t;
    if (!Next(t)) return false;
    if (t.kind != Tok::Word || !SameWord(t.word, word)) return Fail(t, std::string("expected ") + word);
    return true;
  }
  // The limit is inclusive, and value is written only on success.
  bool ExpectNumber(uint64_t max, const char* what, uint64_t& value) {
    Token t;
    if (!Expect(Tok::Number, what, t)) return false;
    if (t.number > max) return Fail(t, std::string(what) + " out of range");
    value = t.number;
    return true;
  }

  // ---- statements
  bool ParseAll() {
    for (;;) {
      Token* t;
      if (!Peek(t)) return false;
      if (t->kind == Tok::End) break;
      if (!Statement()) return false;
    }
    // Strings wait until here because several STRINGTABLE statements may fill slots of the same
    // block, and a block can be added only once.
    return EmitStrings();
  }

  // The three statement keywords are tried before the type names, which do not contain them.
  // DIALOG is shorthand for type 5 and takes its template as ready bytes, just like the other
  // binary resources.
  bool Statement() {
    Token t;
    if (!Next(t)) return false;
    if (t.kind == Tok::Word && SameWord(t.word, "STRINGTABLE")) return StringTable();
    if (t.kind == Tok::Word && SameWord(t.word, "VERSIONINFO")) return VersionInfoStatement(t);
    if (t.kind == Tok::Word && SameWord(t.word, "DIALOG")) return Binary(t, ResourceKey::Id(5));
    ResourceKey type;
    if (!TypeFrom(t, type)) return false;
    return Binary(t, type);
  }

  bool TypeFrom(const Token& t, ResourceKey& type) {
    if (t.kind == Tok::Number) {
      // Ids are 16-bit and zero is not accepted, either here or for resource names.
      if (t.number == 0 || t.number > 0xFFFF) return Fail(t, "resource type out of range");
      type = ResourceKey::Id(static_cast<WORD>(t.number));
      return true;
    }
    if (t.kind == Tok::String) {
      if (t.text.empty()) return Fail(t, "empty resource type name");
      type = ResourceKey::Name(Upper(t.text));
      return true;
    }
    if (t.kind == Tok::Word) {
      for (const RtName& n : kTypeNames)
        if (SameWord(t.word, n.name)) {
          type = ResourceKey::Id(n.id);
          return true;
        }
      return Fail(t, "unknown statement or resource type '" + t.word + "'");
    }
    return Fail(t, "expected a resource statement");
  }

  // Unlike a type, a name cannot be a bare word: it is a number from 1 to 65535 or a quoted text.
  bool ResourceName(ResourceKey& name) {
    Token t;
    if (!Next(t)) return false;
    if (t.kind == Tok::Number) {
      if (t.number == 0 || t.number > 0xFFFF) return Fail(t, "resource name out of range");
      name = ResourceKey::Id(static_cast<WORD>(t.number));
      return true;
    }
    if (t.kind == Tok::String) {
      if (t.text.empty()) return Fail(t, "empty resource name");
      name = ResourceKey::Name(Upper(t.text));
      return true;
    }
    return Fail(t, "expected a resource name (a number or a quoted name)");
  }

  // The language is a required part of each statement, written as LANG 0x0409; there is no
  // default.
  bool Language(WORD& language) {
    uint64_t v;
    if (!ExpectWord("LANG") || !ExpectNumber(0xFFFF, "language id", v)) return false;
    language = static_cast<WORD>(v);
    return true;
  }

  // The token given as at is the statement's first, so a duplicate is reported at the later
  // statement and not at the end of its data.
  bool Add(const Token& at, const ResourceKey& type, const ResourceKey& name, WORD language,
           const std::string& data) {
    if (!writer_.Add(type, name, language, data)) return Fail(at, "resource given twice (same type, name and language)");
    return true;
  }

  // Handles everything after the type: name, LANG and id, then either FILE with a quoted path or
  // HEX with a braced block.
  bool Binary(const Token& start, const ResourceKey& type) {
    ResourceKey name;
    WORD language;
    if (!ResourceName(name) || !Language(language)) return false;
    std::string data;
    Token t;
    if (!Next(t)) return false;
    if (t.kind == Tok::Word && SameWord(t.word, "FILE")) {
      Token path;
      if (!Expect(Tok::String, "a quoted file path", path)) return false;
      if (!ReadInput(path, data)) return false;
    } else if (t.kind == Tok::Word && SameWord(t.word, "HEX")) {
      // Next has just consumed HEX and nothing is peeked, which HexBody needs because it goes on
      // to read characters itself.
      if (!HexBody(data)) return false;
    } else {
      return Fail(t, "expected FILE or HEX");
    }
    return Add(start, type, name, language, data);
  }

  bool ReadInput(const Token& pathToken, std::string& data) {
    std::string path;
    for (char16_t c : pathToken.text) {
      // A char16_t is narrowed to one byte below, which is lossless only for ASCII; a zero would
      // cut the path short when the file is opened.
      if (c >= 0x80 || c == 0) return Fail(pathToken, "file paths must be plain ASCII");
      path += static_cast<char>(c);
    }
    if (path.empty()) return Fail(pathToken, "empty file path");
    // Relative paths count from the source's folder, not from the working directory: with base
    // "res", "a.bin" is read from "res/a.bin". This resolved path is also what goes into inputs.
    if (path[0] != '/') path = (base_.empty() ? std::string(".") : base_) + "/" + path;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(pathToken, "cannot read '" + path + "'");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Only the input stream is tested. Copying an empty file sets the fail bit on bytes, not on
    // in, so an empty file is accepted and gives a resource of size zero.
    if (in.bad()) return Fail(pathToken, "cannot read '" + path + "'");
    data = bytes.str();
    out_.inputs.push_back(path);
    return true;
  }

  // The bytes between HEX's braces: pairs of hex digits, with white space,
  // commas and comments between them.
  bool HexBody(std::string& data) {
    // Only the brace is taken as a token. The digits are read as characters because the lexer
    // would refuse "0A" as a bad number and turn "FF" into a word.
    Token open;
    if (!Expect(Tok::LBrace, "'{'", open)) return false;
    // The first digit of an unfinished pair, or -1 between pairs; l and col hold that digit's
    // position for messages.
    int high = -1;
    int l = line_, col = column_;
    for (;;) {
      if (!SkipSpace()) return false;
      if (AtEnd()) return Fail(open, "unterminated HEX block");
      char c = Cur();
      if (c == '}') {
        if (high >= 0) return Fail(l, col, "odd number of hex digits");
        Advance();
        return true;
      }
      if (c == ',') {
        if (high >= 0) return FailHere("odd number of hex digits");
        Advance();
        continue;
      }
      int v = HexValue(c);
      if (v < 0) return FailHere(std::string("unexpected character '") + c + "' in HEX block");
      if (high < 0) {
        high = v;
        l = line_;
        col = column_;
      } else {
        // For "4D" the first digit leaves high = 4, and the second gives 4 * 16 + 13 = 77.
        data += static_cast<char>(high * 16 + v);
        high = -1;
      }
      Advance();
      // A digit pair may not be split by white space.
      if (high >= 0 && HexValue(Cur()) < 0) return Fail(l, col, "odd number of hex digits");
    }
  }

  // ---- string tables
  struct Block {
    // Sixteen consecutive string ids share one block. The given flags exist to catch duplicates:
    // an explicit "" and an absent string both have an empty text and are written alike.
    std::array<std::u16string, 16> text;
    std::array<bool, 16> given{};
  };

  // Reads entries of an id followed by one or more quoted texts until the closing brace. The texts
  // only go into strings_ here; EmitStrings turns them into resources.
  bool StringTable() {
    WORD language;
    Token open;
    if (!Language(language) || !Expect(Tok::LBrace, "'{'", open)) return false;
    for (;;) {
      Token t;
      if (!Next(t)) return false;
      if (t.kind == Tok::RBrace) return true;
      if (t.kind == Tok::End) return Fail(open, "unterminated STRINGTABLE");
      if (t.kind != Tok::Number) return Fail(t, "expected a string id");
      if (t.number > 0xFFFF) return Fail(t, "string id out of range");
      Token s;
      if (!Expect(Tok::String, "a quoted text", s)) return false;
      std::u16string text = s.text;
      // Adjacent quoted texts are joined with nothing between them, so 5 "ab" "cd" stores "abcd".
      // Peek leaves the id or brace that ends the run for the outer loop.
      for (;;) {
        Token* p;
        if (!Peek(p)) return false;
        if (p->kind != Tok::String) break;
        Token more;
        Next(more);
        text += more.text;
      }
      // The length is stored in a 16-bit word, counted in UTF-16 units, so a longer text could not
      // be represented.
      if (text.size() > 0xFFFF) return Fail(t, "text longer than 65535 characters");
      uint32_t id = static_cast<uint32_t>(t.number);
      // The upper bits of the id choose the block and the low four the slot: id 100 goes to block
      // 6, slot 4. The language is part of the key, so each language has its own blocks.
      Block& block = strings_[{language, static_cast<WORD>(id >> 4)}];
      if (block.given[id & 15]) return Fail(t, "string " + std::to_string(id) + " given twice for this language");
      block.given[id & 15] = true;
      block.text[id & 15] = std::move(text);
    }
  }

  // Writes all sixteen slots of each block as a length word and its characters, without
  // terminators; an absent string is a zero length, which keeps the later slots findable. A block
  // holding only "Hi" takes 16 * 2 + 2 * 2 = 36 bytes.
  bool EmitStrings() {
    for (const auto& [key, block] : strings_) {
      std::string data;
      for (const std::u16string& s : block.text) {
        PutWord(data, static_cast<uint16_t>(s.size()));
        for (char16_t c : s) PutWord(data, c);
      }
      // Blocks are numbered from 1 as resource names, so id 100 ends up in resource 7. The add
      // fails when the source also gave that block directly as an RT_STRING resource; the error
      // then points at the end of the source, where the blocks are emitted.
      if (!writer_.Add(ResourceKey::Id(6), ResourceKey::Id(static_cast<WORD>(key.second + 1)), key.first, data))
        return Fail(line_, column_,
                    "string block " + std::to_string(key.second + 1) + " is also given as an RT_STRING resource");
    }
    // Empty bytes are the writer's sign of failure, so they must not reach the caller as a
    // finished container.
    out_.container = writer_.Serialize();
    if (out_.container.empty()) return Fail(line_, column_, "the resources exceed what a container can hold");
    return true;
  }

  // ---- version information
  bool VersionQuad(DWORD& ms, DWORD& ls) {
    // Parts left out stay zero, so "FILEVERSION 2, 1" means 2.1.0.0.
    uint64_t part[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      if (!ExpectNumber(0xFFFF, "version part", part[i])) return false;
      Token* p;
      if (!Peek(p)) return false;
      // After the fourth part a comma is left unread, and the item loop then refuses it.
      if (p->kind != Tok::Comma || i == 3) break;
      Token comma;
      Next(comma);
    }
    // Two 16-bit parts go into each half, the earlier one on top: 1, 2, 3, 4 gives 0x00010002 and
    // 0x00030004.
    ms = static_cast<DWORD>(part[0] << 16 | part[1]);
    ls = static_cast<DWORD>(part[2] << 16 | part[3]);
    return true;
  }

  bool VersionInfoStatement(const Token& start) {
    // The name may be left out and is then 1. Peeking decides this without consuming LANG, which
    // the language check below still has to read.
    ResourceKey name = ResourceKey::Id(1);
    Token* p;
    if (!Peek(p)) return false;
    if (p->kind == Tok::Number || p->kind == Tok::String)
      if (!ResourceName(name)) return false;
    WORD language;
    Token open;
    if (!Language(language) || !Expect(Tok::LBrace, "'{'", open)) return false;
    VersionInfo info;
    // Items come in any order. A repeated number or version item replaces the earlier value, while
    // string tables and translations add up.
    for (;;) {
      Token t;
      if (!Next(t)) return false;
      if (t.kind == Tok::RBrace) break;
      if (t.kind == Tok::End) return Fail(open, "unterminated VERSIONINFO");
      if (t.kind != Tok::Word) return Fail(t, "expected a VERSIONINFO item");
      uint64_t v;
      if (SameWord(t.word, "FILEVERSION")) {
        if (!VersionQuad(info.fixed.dwFileVersionMS, info.fixed.dwFileVersionLS)) return false;
      } else if (SameWord(t.word, "PRODUCTVERSION")) {
        if (!VersionQuad(info.fixed.dwProductVersionMS, info.fixed.dwProductVersionLS)) return false;
      } else if (SameWord(t.word, "FILEFLAGSMASK")) {
        if (!ExpectNumber(0xFFFFFFFF, "FILEFLAGSMASK", v)) return false;
        info.fixed.dwFileFlagsMask = static_cast<DWORD>(v);
      } else if (SameWord(t.word, "FILEFLAGS")) {
        if (!ExpectNumber(0xFFFFFFFF, "FILEFLAGS", v)) return false;
        info.fixed.dwFileFlags = static_cast<DWORD>(v);
      } else if (SameWord(t.word, "FILEOS")) {
        if (!ExpectNumber(0xFFFFFFFF, "FILEOS", v)) return false;
        info.fixed.dwFileOS = static_cast<DWORD>(v);
      } else if (SameWord(t.word, "FILETYPE")) {
        if (!ExpectNumber(0xFFFFFFFF, "FILETYPE", v)) return false;
        info.fixed.dwFileType = static_cast<DWORD>(v);
      } else if (SameWord(t.word, "FILESUBTYPE")) {
        if (!ExpectNumber(0xFFFFFFFF, "FILESUBTYPE", v)) return false;
        info.fixed.dwFileSubtype = static_cast<DWORD>(v);
      } else if (SameWord(t.word, "StringFileInfo")) {
        if (!StringFileInfo(info)) return false;
      } else if (SameWord(t.word, "Translation")) {
        if (!Translation(info)) return false;
      } else {
        return Fail(t, "unknown VERSIONINFO item '" + t.word + "'");
      }
    }
    std::string block = BuildVersionBlock(info);
    // An empty block is how BuildVersionBlock reports a failure, so it is turned into an error and
    // never added as a resource.
    if (block.empty()) return Fail(start, "version information larger than 64 KiB");
    return Add(start, ResourceKey::Id(16), name, language, block);
  }

  bool StringFileInfo(VersionInfo& info) {
    Token key, open;
    if (!Expect(Tok::String, "a quoted language and code page such as \"040904B0\"", key)) return false;
    bool hex8 = key.text.size() == 8;
    // The ASCII test must come before the cast: U+0130 narrowed to a char would be 0x30 and pass
    // as the digit 0.
    for (char16_t c : key.text) hex8 = hex8 && c < 0x80 && HexValue(static_cast<char>(c)) >= 0;
    if (!hex8) return Fail(key, "a string table key is eight hex digits, such as \"040904B0\"");
    // Keys are compared without regard to case, so "040904b0" repeats "040904B0".
    for (const VersionStringTable& t : info.tables)
      if (platform::NamesEqualNoCase(t.key, key.text)) return Fail(key, "string table given twice");
    VersionStringTable table;
    table.key = key.text;
    if (!Expect(Tok::LBrace, "'{'", open)) return false;
    for (;;) {
      Token name;
      if (!Next(name)) return false;
      if (name.kind == Tok::RBrace) break;
      if (name.kind == Tok::End) return Fail(open, "unterminated StringFileInfo");
      if (name.kind != Tok::String || name.text.empty()) return Fail(name, "expected a quoted value name");
      // Names need be unique only within their own table, so tables for other languages can use
      // the same ones.
      for (const auto& s : table.strings)
        if (platform::NamesEqualNoCase(s.first, name.text)) return Fail(name, "value given twice");
      // Exactly one text per name: the next quoted text is the next name.
      Token text;
      if (!Expect(Tok::String, "a quoted text", text)) return false;
      table.strings.emplace_back(name.text, std::move(text.text));
    }
    info.tables.push_back(std::move(table));
    return true;
  }

  // Reads pairs of language and code page, as in 0x409 1200, 0x411 1200. There is no comma inside
  // a pair, and the one between pairs may be left out, since another number also starts a pair. A
  // comma commits to a further pair, so a trailing one is an error; any other token ends the list
  // and is left for the caller.
  bool Translation(VersionInfo& info) {
    for (;;) {
      uint64_t language = 0, codePage = 0;
      if (!ExpectNumber(0xFFFF, "translation language", language) ||
          !ExpectNumber(0xFFFF, "translation code page", codePage))
        return false;
      info.translations.emplace_back(static_cast<uint16_t>(language), static_cast<uint16_t>(codePage));
      Token* p;
      if (!Peek(p)) return false;
      if (p->kind == Tok::Comma) {
        Token comma;
        Next(comma);
      } else if (p->kind != Tok::Number) {
        return true;
      }
    }
  }

  // A view, not a copy: the text given to the constructor must outlive the parser.
  std::string_view src_;
  std::string name_;
  std::string base_;
  CompileOutput& out_;
  size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
  Token ahead_;
  bool peeked_ = false;
  std::string error_;
  platform::ResourceContainerWriter writer_;
  // Keyed by language and then by id >> 4; filled by every STRINGTABLE and read once by
  // EmitStrings.
  std::map<std::pair<WORD, WORD>, Block> strings_;
};

}  // namespace

bool CompileText(std::string_view text, const std::string& displayName, const std::string& baseFolder,
                 CompileOutput& out, std::string& error) {
  // Clears whatever an earlier compile left in out. After a failure, inputs may still list the
  // files read up to the error, so out is meaningful only when this returns true.
  out = CompileOutput();
  Parser parser(text, displayName, baseFolder, out);
  return parser.Run(error);
}

bool CompileFile(const std::string& path, CompileOutput& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot read the source";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  // A source directly under the root, such as "/a.rc", leaves an empty folder, which ReadInput
  // would take for the current directory. A path without any slash has already become ".".
  if (base.empty()) base = "/";
  return CompileText(text.str(), path, base, out, error);
}

}  // namespace rescomp
