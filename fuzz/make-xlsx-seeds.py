#!/usr/bin/env python3
"""Writes the .xlsx seeds of the fuzz corpus (corpus/xlsx/). Most parts are stored uncompressed
so that the fuzzer's byte mutations reach the XML; one seed is deflated as real files are."""
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "xlsx")

WORKBOOK = ('<?xml version="1.0" encoding="UTF-8"?><workbook xmlns:r="urn:r"><sheets>'
            '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>')
RELS = ('<?xml version="1.0" encoding="UTF-8"?><Relationships>'
        '<Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>')
SHARED = ('<?xml version="1.0" encoding="UTF-8"?><sst><si><t>SKU</t></si><si><t>名称</t></si>'
          '<si><r><t>富</t></r><r><t>文本</t></r></si></sst>')
SHEET = ('<?xml version="1.0" encoding="UTF-8"?><worksheet><sheetData>'
         '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>'
         '<row r="2"><c r="A2" t="inlineStr"><is><t>SKU-1</t></is></c><c r="B2" t="s"><v>2</v></c>'
         '<c r="C2"><v>12.5</v></c><c r="D2" t="b"><v>1</v></c><c r="E2" t="e"><v>#N/A</v></c></row>'
         '<row><c><v>3</v></c><c/><c t="str"><v>x</v></c></row>'
         '<row r="9"><c r="AB9"><v>-1</v></c></row>'
         '</sheetData></worksheet>')


def write(name, parts, compression=zipfile.ZIP_STORED):
    with zipfile.ZipFile(os.path.join(OUT, name), "w", compression) as z:
        for path, text in parts:
            info = zipfile.ZipInfo(path, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = compression
            z.writestr(info, text)


def main():
    os.makedirs(OUT, exist_ok=True)
    full = [("xl/workbook.xml", WORKBOOK), ("xl/_rels/workbook.xml.rels", RELS),
            ("xl/sharedStrings.xml", SHARED), ("xl/worksheets/sheet1.xml", SHEET)]
    write("full-stored.xlsx", full)
    write("full-deflated.xlsx", full, zipfile.ZIP_DEFLATED)
    write("sheet-only.xlsx", [("xl/worksheets/sheet1.xml", SHEET)])
    write("renamed-sheet.xlsx", [("xl/workbook.xml", WORKBOOK),
                                 ("xl/_rels/workbook.xml.rels", RELS.replace("worksheets/sheet1.xml", "/xl/s.xml")),
                                 ("xl/s.xml", SHEET.replace(' t="s"', ""))])


if __name__ == "__main__":
    main()
