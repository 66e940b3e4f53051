# Writes products.xls, the legacy-format fixture of the import test (python3-xlwt; run by hand,
# the output is committed so that the tests need no Python).
import xlwt

book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("产品")
rows = [
    ["SKU*", "产品名称", "物料类型", "装箱数量", "采购成本", "小而轻"],
    ["XLS-1", "旧格式一号", "主品", 12, 3.5, "否"],
    ["XLS-2", "旧格式二号", "组合品", 6, 20, "是"],
]
for r, row in enumerate(rows):
    for c, value in enumerate(row):
        sheet.write(r, c, value)
book.save("products.xls")
