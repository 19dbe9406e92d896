#!/usr/bin/env python3
"""Writes src/core/width_table.h: the number of terminal columns of every code
point, taken from the Unicode Character Database.

    python3 tools/gen_widths.py UCD_DIR OUTPUT     (`make widths` runs it)

UCD_DIR holds the database's text files; Debian's unicode-data package puts
them in /usr/share/unicode. Every file used must come from the same Unicode
version, which the table then names.

A code point takes the columns a terminal gives it, as the C library's
wcwidth() does:
  - East Asian Wide (W) and Fullwidth (F) characters take 2;
  - Emoji_Presentation characters take 2 (all but the regional indicators
    are East Asian Wide already);
  - nonspacing and enclosing marks (Mn, Me) and format characters (Cf) take
    0, except U+00AD SOFT HYPHEN and the Prepended_Concatenation_Marks (such
    as U+0600 ARABIC NUMBER SIGN), which are drawn and take 1;
  - Hangul Jamo medial vowels and final consonants (Hangul_Syllable_Type V
    and T) take 0: they join the initial consonant's two columns;
  - everything else takes 1, controls and unassigned code points included,
    so that padding counts them as it counts a byte that is not UTF-8.
    Unassigned code points in the ideograph blocks and planes 2 and 3 are
    East Asian Wide by the database's own default: an ideograph newer than
    this table still takes 2.

Three ranges are disputed between the database and the C library; the
choices are at DISPUTED below.
"""

import re
import sys
from pathlib import Path

CODE_POINTS = 0x110000

# (first, last, width, why). Applied after every other rule.
DISPUTED = [
    # Circled numbers ten to eighty on black squares: East Asian Ambiguous,
    # which the C library alone among the Ambiguous characters draws 2. All
    # other Ambiguous characters (Greek, Cyrillic, the circled digits U+2460)
    # take 1 here, as in terminals outside a CJK legacy mode; these take 1 too
    # rather than be the one exception.
    (0x3248, 0x324F, 1, "East Asian Ambiguous, narrow like all the others"),
    # Yijing hexagram symbols: Neutral in this database, drawn 2 by the C
    # library and by CJK fonts. Unicode 16.0 makes the block East Asian Wide,
    # so 2 agrees with the C library and with the database to come.
    (0x4DC0, 0x4DFF, 2, "Yijing hexagrams, East Asian Wide from Unicode 16.0 on"),
    # Regional indicators: Emoji_Presentation but Neutral. A pair of them is
    # one flag, drawn in two columns where the terminal joins them and as two
    # one-column letters where it does not; 1 each is right both ways (and is
    # the C library's width), where 2 each would give a flag four.
    (0x1F1E6, 0x1F1FF, 1, "regional indicators, half of a two-column flag"),
]

BLOCK_BITS = 8  # code points per block: 256
WIDTH_BITS = 2  # bits per code point in a block
WORD_BITS = 64


def fail(message):
    sys.exit(f"gen_widths: {message}")


def property_lines(path):
    """Yields (first, last, value) for each data line of a UCD property file,
    and for its '# @missing:' default lines before them."""
    for line in path.read_text(encoding="utf-8").splitlines():
        missing = re.match(r"#\s*@missing:\s*(.*)", line)
        if missing:
            line = missing.group(1)
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        fields = [field.strip() for field in line.split(";")]
        first, _, last = fields[0].partition("..")
        yield int(first, 16), int(last or first, 16), fields[1]


def file_version(path):
    """The version that a UCD file's first line names: '# Name-15.0.0.txt'."""
    first = path.read_text(encoding="utf-8").split("\n", 1)[0]
    match = re.match(r"# \S+-(\d+\.\d+\.\d+)\.txt", first)
    if not match:
        fail(f"{path}: no version on the first line")
    return match.group(1)


def unicode_version(ucd):
    versions = {
        name: file_version(ucd / name)
        for name in ("EastAsianWidth.txt", "PropList.txt", "HangulSyllableType.txt")
    }
    if len(set(versions.values())) != 1:
        fail(f"files of different Unicode versions: {versions}")
    version = next(iter(versions.values()))
    emoji_data = (ucd / "emoji/emoji-data.txt").read_text(encoding="utf-8")
    emoji = re.search(r"Emoji Version (\d+\.\d+)", emoji_data)
    if not emoji or not version.startswith(emoji.group(1) + "."):
        fail(f"emoji/emoji-data.txt is not of Unicode {version}")
    return version


def general_categories(path):
    """General category of every code point; 'Cn' for unassigned ones."""
    category = ["Cn"] * CODE_POINTS
    range_first = None
    for line in path.read_text(encoding="utf-8").splitlines():
        fields = line.split(";")
        code_point, name, value = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            range_first = code_point
            continue
        first = range_first if name.endswith(", Last>") else code_point
        category[first : code_point + 1] = [value] * (code_point + 1 - first)
        range_first = None
    return category


def widths(ucd):
    """Columns of every code point, by the rules at the top."""
    width = [1] * CODE_POINTS
    for first, last, value in property_lines(ucd / "EastAsianWidth.txt"):
        for code_point in range(first, last + 1):
            width[code_point] = 2 if value in ("W", "F") else 1
    for first, last, value in property_lines(ucd / "emoji/emoji-data.txt"):
        if value == "Emoji_Presentation":
            width[first : last + 1] = [2] * (last + 1 - first)

    drawn_format = {0x00AD}
    for first, last, value in property_lines(ucd / "PropList.txt"):
        if value == "Prepended_Concatenation_Mark":
            drawn_format.update(range(first, last + 1))
    category = general_categories(ucd / "UnicodeData.txt")
    for code_point in range(CODE_POINTS):
        if category[code_point] in ("Mn", "Me", "Cf") and code_point not in drawn_format:
            width[code_point] = 0
    for first, last, value in property_lines(ucd / "HangulSyllableType.txt"):
        if value in ("V", "T"):
            width[first : last + 1] = [0] * (last + 1 - first)

    for first, last, columns, _ in DISPUTED:
        width[first : last + 1] = [columns] * (last + 1 - first)
    return width


def two_stages(width):
    """Splits the widths into blocks of 2**BLOCK_BITS code points; returns the
    block number of each block and the distinct blocks, each packed into
    words of WORD_BITS bits, the first code point in the lowest bits."""
    size = 1 << BLOCK_BITS
    per_word = WORD_BITS // WIDTH_BITS
    numbers, blocks, first_use = [], {}, []
    for start in range(0, CODE_POINTS, size):
        block = tuple(width[start : start + size])
        if block not in blocks:
            blocks[block] = len(blocks)
            first_use.append(start)
        numbers.append(blocks[block])
    packed = []
    for block in blocks:
        words = []
        for word_start in range(0, size, per_word):
            word = 0
            for i, columns in enumerate(block[word_start : word_start + per_word]):
                word |= columns << (i * WIDTH_BITS)
            words.append(word)
        packed.append(words)
    if len(packed) > 256:
        fail("more than 256 distinct blocks: the block numbers need a wider type")
    return numbers, packed, first_use


def header(version, numbers, packed, first_use):
    size = 1 << BLOCK_BITS
    words = size * WIDTH_BITS // WORD_BITS
    out = [
        f"// Terminal columns of every code point, Unicode {version}. Generated by",
        "// tools/gen_widths.py from the Unicode Character Database: do not edit;",
        "// `make widths` writes it anew.",
        "//",
        "// Two stages: kWidthBlock[cp >> kWidthBlockBits] numbers the block of",
        "// code points that holds cp, and kWidthBits[number] packs the widths (0, 1",
        f"// or 2) of that block's code points in {WIDTH_BITS} bits each, "
        f"{WORD_BITS // WIDTH_BITS} to a word, the",
        "// first code point in the lowest bits. Blocks that are alike are stored once.",
        "//",
        "// Where the database and the C library part, the table takes:",
    ]
    for first, last, columns, why in DISPUTED:
        out.append(f"//   U+{first:04X}..U+{last:04X}: {columns} ({why})")
    out += [
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "// clang-format off",
        f'inline constexpr char kWidthUnicodeVersion[] = "{version}";',
        f"inline constexpr unsigned kWidthBlockBits = {BLOCK_BITS};",
        "",
        "// Block number of each block of code points; a line covers 0x1000.",
        f"inline constexpr std::uint8_t kWidthBlock[{len(numbers)}] = {{",
    ]
    per_line = 0x1000 >> BLOCK_BITS
    for i in range(0, len(numbers), per_line):
        row = " ".join(f"{n:3d}," for n in numbers[i : i + per_line])
        out.append(f"    {row}  // U+{i << BLOCK_BITS:04X}")
    out += [
        "};",
        "",
        "// The distinct blocks, each named by the first code point that uses it.",
        f"inline constexpr std::uint64_t kWidthBits[{len(packed)}][{words}] = {{",
    ]
    for number, block in enumerate(packed):
        text = [f"0x{word:016X}" for word in block]
        out.append(f"    // {number}: U+{first_use[number]:04X}")
        out.append(f"    {{{', '.join(text[: words // 2])},")
        out.append(f"     {', '.join(text[words // 2 :])}}},")
    out += ["};", "// clang-format on", ""]
    return "\n".join(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[1])
    ucd, output = Path(sys.argv[1]), Path(sys.argv[2])
    version = unicode_version(ucd)
    numbers, packed, first_use = two_stages(widths(ucd))
    output.write_text(header(version, numbers, packed, first_use), encoding="utf-8")
    print(f"{output}: Unicode {version}, {len(packed)} distinct blocks")


if __name__ == "__main__":
    main()
