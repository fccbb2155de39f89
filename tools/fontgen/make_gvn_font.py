#!/usr/bin/env python3
"""Makes the editor's display font: DejaVu Sans (Debian's fonts-dejavu-core) cut down to
Latin-1 (U+0020-U+007E, U+00A0-U+00FF) and renamed to the family "gvn", style "Regular".

The output depends only on the input font and the installed fontTools: timestamps are taken
from the input font, never from the clock, so two runs give the same bytes.

    make_gvn_font.py /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf build/gvn.ttf
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY = "gvn"
STYLE = "Regular"
LATIN1 = list(range(0x20, 0x7F)) + list(range(0xA0, 0x100))


def make(source, target):
    font = TTFont(source, recalcTimestamp=False)
    options = subset.Options()
    options.layout_features = ["kern", "liga"]
    options.hinting = True                # keep the TrueType instructions: the editor renders hinted
    options.legacy_kern = True            # keep the old "kern" table: FreeType kerns only from it
    options.notdef_outline = True
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]   # keep the copyright and licence records
    options.name_languages = [0x409]
    options.drop_tables += ["FFTM", "MATH"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=LATIN1)
    subsetter.subset(font)

    # The licence of the original asks that a changed font carries a different name.
    name = font["name"]
    version = name.getDebugName(5) or "Version 1.0"
    for record_id, value in ((1, FAMILY), (2, STYLE), (3, FAMILY + "-" + STYLE + ";" + version),
                             (4, FAMILY), (6, FAMILY + "-" + STYLE)):
        name.removeNames(nameID=record_id)
        name.setName(value, record_id, 3, 1, 0x409)
        name.setName(value, record_id, 1, 0, 0)
    for record_id in (16, 17, 18):
        name.removeNames(nameID=record_id)
    # Copyright / licence texts exist for Windows (3,1) records only after subsetting: copy them
    # to Mac records too, so every reader finds the same names.
    for record_id in (0, 5, 13, 14):
        text = name.getName(record_id, 3, 1, 0x409)
        if text is not None:
            name.setName(str(text), record_id, 1, 0, 0)

    font["OS/2"].fsSelection = (font["OS/2"].fsSelection & ~0b1100001) | 0b1000000   # regular
    font["head"].macStyle = 0
    font.save(target, reorderTables=True)


USAGE = "usage: make_gvn_font.py <DejaVuSans.ttf> <output.ttf>\n"

if __name__ == "__main__":
    if len(sys.argv) == 2 and sys.argv[1] in ("--help", "-h"):
        sys.stdout.write(USAGE)
        sys.exit(0)
    if len(sys.argv) != 3 or any(a.startswith("-") for a in sys.argv[1:]):
        sys.stderr.write(USAGE)
        sys.exit(2)
    make(sys.argv[1], sys.argv[2])
