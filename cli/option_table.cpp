/*
 * Holds the command-line options as constant rows and hands them out as a read-only span. In
 * options.cpp the rows become getopt's long table and short letters, so a row's id is the value
 * that the switch in ParseCommandLine receives; an id without a case there ends in a usage error.
 * Rows that share an id act as one option, and the first of them gives the name shown when
 * --restore refuses it. A new option that says how to convert must also join the list in
 * ConversionOptionOf, or --restore accepts it without complaint.
 */
#include "option_table.h"

namespace kalvoro::cli {
namespace {

// In the order --help lists them. A row of its own with an empty help is another spelling
// of the row above it, and shares its id.
constexpr OptionRow kOptionRows[] = {
    // id, long name, argument, completion values, help
    {'c', "codepage", "DIRECTION", "852:1250 1250:852 lw wl off",
     "text values: 852:1250 (or lw) Latin II -> CP1250\n"
     "(default), 1250:852 (or wl) CP1250 -> Latin II,\n"
     "off leaves them"},
    {kFrom, "from", "CODEPAGE", "CP852 852 CP1250 1250",
     "text values are in CP852 (852) or CP1250 (1250):\n"
     "the other one is the target (as -c)"},
    {kTo, "to", "CODEPAGE", "CP852 852 CP1250 1250", "text values become CP1250 (1250) or CP852 (852)"},
    {kCompleteTables, "complete-tables", "", "",
     "also map the not sign, N acute, soft hyphen, degree\n"
     "sign, diaeresis and no-break space, keep the angle\n"
     "quotes and the dot above as they are, leave %%c"},
    {'k', "colors", "DIRECTION", "spirit:autocad autocad:spirit sa as off",
     "colours: spirit:autocad (or sa) SPIRIT -> AutoCAD\n"
     "(default), autocad:spirit (or as) AutoCAD -> SPIRIT,\n"
     "off leaves them"},
    {'k', "colours", "DIRECTION", "spirit:autocad autocad:spirit sa as off", ""},
    {kBackup, "backup", "", "", "keep each original as NAME.old (default)"},
    {kNoBackup, "no-backup", "", "", "keep no backup"},
    {'p', "keep-date", "", "", "a converted drawing keeps its modification time"},
    {'r', "recursive", "", "", "a directory means every *.dxf below it"},
    {'o', "output-dir", "DIR", "",
     "write the converted drawings below DIR, leaving the\n"
     "originals untouched: FILE as DIR/NAME, with -r the\n"
     "tree below each directory; an existing file there is\n"
     "an error, never replaced; no backups"},
    {'j', "jobs", "N", "",
     "convert up to N files at once (default: the number\n"
     "of processors); files of one folder one after another"},
    {'n', "dry-run", "", "", "report what a real run would do, but write nothing"},
    {kForce, "force", "", "",
     "convert every text, even of a drawing that looks\n"
     "already converted or of an older one in UTF-8"},
    {kKeepHeader, "keep-header", "", "",
     "leave $DWGCODEPAGE as it is (by default it is set to\n"
     "ANSI_1250 with lw, DOS852 with wl, where present)"},
    {kAllText, "all-text", "", "",
     "convert names (layers, blocks, styles) and the other\n"
     "text values too, not only group code 1 (default)"},
    {kGroupOneOnly, "group-1-only", "", "",
     "convert only the text values of group code 1, as the\n"
     "window does"},
    {kDeclareCodePage, "declare-code-page", "", "",
     "add $DWGCODEPAGE, naming the target code page, to a\n"
     "drawing that has none"},
    {kJson, "json", "", "", "print one JSON object per file on standard output"},
    {kFilesFrom, "files-from", "LIST", "", "convert the files named in LIST, one a line (- for stdin)"},
    {'0', "null", "", "", "names in LIST end with NUL instead of newline"},
    {kNumericProgress, "numeric-progress", "", "",
     "print each new percentage on its own line on stderr,\n"
     "one for the whole batch over several files"},
    {kRestore, "restore", "", "",
     "put back each drawing's original (FILE is the drawing\n"
     "or its NAME.old): the kept copy of an interrupted\n"
     "rewrite, else NAME.old, which stays; with -r, every\n"
     "drawing below that has one"},
    {'v', "verbose", "", "", "print what changed in each file, and a summary"},
    {'q', "quiet", "", "", "print nothing but errors"},
    {'h', "help", "", "", "show this help and exit"},
    {'V', "version", "", "", "show the version and exit"},
};

}  // namespace

// The span stays valid for the whole run, as the rows are static. They are also
// constant-initialized, which matters because options.cpp calls this while its own globals are
// being set up, before main. Whether a row's argument is empty decides if getopt demands a value:
// 'c' with DIRECTION adds "c:" to the short options, 'p' adds just "p", and the second 'k' row
// adds nothing. With the present rows the result is ":c:k:pro:j:n0vqhV".
std::span<const OptionRow> OptionRows() { return kOptionRows; }

}  // namespace kalvoro::cli
