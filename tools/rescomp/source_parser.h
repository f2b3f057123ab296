// The resource-text language and its compiler into a resource container.
//
// A source is UTF-8 text of statements; "//" and "/* */" are comments;
// keywords are not case-sensitive; numbers are decimal or 0x hexadecimal.
//
//   STRINGTABLE LANG <langid> {
//     <id> "text" ["more text" ...]      adjacent texts are joined
//   }
//   <type> <name> LANG <langid> FILE "relative/path"
//   <type> <name> LANG <langid> HEX { 00 01 ab CDEF ... }
//   DIALOG <name> LANG <langid> FILE "..." | HEX { ... }
//   VERSIONINFO [<name>] LANG <langid> {
//     FILEVERSION a, b, c, d             also PRODUCTVERSION; missing parts are 0
//     FILEFLAGSMASK n   FILEFLAGS n   FILEOS n   FILETYPE n   FILESUBTYPE n
//     StringFileInfo "040904B0" {
//       "CompanyName" "text"             pairs of name and text (never joined)
//     }
//     Translation 0x0409 1200 [, <lang> <codepage> ...]
//   }
//
// <type> is a number 1..65535, a platform name (RT_BITMAP, RT_ICON, RT_DIALOG,
// RT_STRING, RT_RCDATA, RT_VERSION, RT_MANIFEST, ...) or a quoted name;
// <name> is a number 1..65535 or a quoted name. Quoted type and resource
// names are stored in upper case, as the platform's compiler does. Text
// escapes: \n \r \t \0 \" \\ and \xHHHH (exactly four hex digits, one UTF-16
// unit). Paths are relative to the source file's folder. The VERSIONINFO
// name is 1 unless given.
//
// String tables are stored the platform's way: RT_STRING blocks of 16
// strings, block name (id / 16) + 1, each string a WORD length and its
// UTF-16 characters without terminator (an absent string has length 0).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rescomp {

struct CompileOutput {
  std::string container;            // the container's bytes
  std::vector<std::string> inputs;  // files read through FILE statements
};

// `displayName` names the source in messages ("name:line:column: message");
// FILE paths are taken from `baseFolder`. False with `error` on the first
// mistake.
bool CompileText(std::string_view text, const std::string& displayName, const std::string& baseFolder,
                 CompileOutput& out, std::string& error);
// Reads and compiles a source file.
bool CompileFile(const std::string& path, CompileOutput& out, std::string& error);

}  // namespace rescomp
