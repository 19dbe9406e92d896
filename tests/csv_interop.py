#!/usr/bin/env python3
"""The other side of the CSV interop tests: Python's csv module and Miller.

Rows travel between the test and this script as text in UTF-8 with the
ASCII unit separator between values and the record separator after each
row, so that values may hold commas, quotes and line breaks.

  csv_interop.py write ROWS CSV ENCODING DELIMITER
      writes the rows in the file ROWS to CSV with csv.writer
  csv_interop.py read CSV
      prints the rows that csv.reader reads from CSV (encoding utf-8-sig)
  csv_interop.py json
      prints the header and rows of Miller's JSON records on standard
      input, numbers as Miller wrote them
"""
import csv
import json
import sys

FIELD, ROW = "\x1f", "\x1e"


def print_rows(rows):
    text = "".join(FIELD.join(row) + ROW for row in rows)
    sys.stdout.buffer.write(text.encode("utf-8"))


def main():
    command = sys.argv[1]
    if command == "write":
        rows_path, csv_path, encoding, delimiter = sys.argv[2:6]
        with open(rows_path, encoding="utf-8", newline="") as rows_file:
            rows = [row.split(FIELD) for row in rows_file.read().split(ROW) if row]
        with open(csv_path, "w", encoding=encoding, newline="") as csv_file:
            csv.writer(csv_file, delimiter=delimiter).writerows(rows)
    elif command == "read":
        with open(sys.argv[2], encoding="utf-8-sig", newline="") as csv_file:
            print_rows(csv.reader(csv_file))
    elif command == "json":
        records = json.load(sys.stdin, parse_int=str, parse_float=str)
        print_rows([list(records[0].keys())] + [list(record.values()) for record in records])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
