#!/bin/bash
# Makes the workbooks that the .xlsx tests read, as spreadsheets write them:
# class-openpyxl.xlsx with Python's openpyxl (Debian python3-openpyxl, for the
# system's /usr/bin/python3), and
# class-calc.xlsx, the same workbook saved again by the spreadsheet
# (soffice --headless --convert-to xlsx; Debian libreoffice-calc-nogui).
# Run it from anywhere; it writes beside itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$here/class-openpyxl.xlsx" <<'PY'
import sys
from openpyxl import Workbook
book = Workbook()
sheet = book.active
sheet.title = "Class"
# The Chinese column names, a note column between them and one after.
sheet.append(["学号", "姓名", "备注", "性别", "电话", "微信", "宿舍", "成绩", "Note"])
sheet.append(["S001", "陈静", "家长电话 13911112222", "女", 13800138001, "wx_chen", "D1-101", 90, "first"])
sheet.append(["S002", "王小", None, "男", "07700900222", None, "D2-202", 85.5, None])
sheet.append([])  # an empty row is skipped
sheet.append([3, "Li Lei", "two\nlines", "M", 8613800138003, "wx_li", "D3", "77", True])
sheet.append(["S004", "Zhao", None, "F", 1.5, "wx_zhao", "D4", 60.25, 0.1])
other = book.create_sheet("Other")
other.append(["StuNo", "Name"])
other.append(["X999", "not read"])
book.save(sys.argv[1])
PY
cp "$here/class-openpyxl.xlsx" "$work/class-calc.xlsx"
mkdir "$work/out"
soffice --headless -env:UserInstallation=file://"$work/profile" --convert-to xlsx \
  --outdir "$work/out" "$work/class-calc.xlsx" >/dev/null 2>&1
cp "$work/out/class-calc.xlsx" "$here/class-calc.xlsx"
