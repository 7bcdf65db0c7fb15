#!/usr/bin/env python3
"""Test data for the benchmarks: update lines and route bulletins.

Everything here is deterministic for a seed. Update lines are
"CALLSIGN,YYMMDD,BY,INFO" with CR LF, in ascending byte order of callsign, one
line per callsign, each at most 255 bytes (the longest line a reader keeps), so
that every program compared sees exactly the same records. The texts hold no
comma and no double quote, so the same file is also a valid four-column CSV
file for the sqlite3 yardstick.

Use as a module (bench/run does) or from the command line:
    gen.py lines N FILE [--seed S]
    gen.py bulletin M FILE [--seed S]
"""

import argparse
import itertools
import random

# (prefix, weight, kind). A prefix that ends in a digit is used as it stands;
# any other gets a call-area digit. Weights are rough shares of a route list.
PREFIXES = [
    # United States: one letter, then the two-letter blocks.
    ("K", 60, "us"), ("N", 45, "us"), ("W", 60, "us"),
] + [("A" + c, 2, "us") for c in "ABCDEFGHIJKL"] + [
    ("K" + c, 2, "us") for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ" if c not in "HLP"
] + [("N" + c, 1, "us") for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ" if c not in "HLP"] + [
    ("W" + c, 2, "us") for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ" if c not in "HLP"
] + [
    # Canada: the index is split by the first three characters.
    ("VE1", 3, "ca-ns"), ("VE2", 6, "ca-qc"), ("VE3", 12, "ca-on"), ("VE4", 2, "ca-mb"),
    ("VE5", 2, "ca-sk"), ("VE6", 4, "ca-ab"), ("VE7", 6, "ca-bc"), ("VE8", 1, "ca-on"),
    ("VE9", 1, "ca-ns"), ("VA2", 3, "ca-qc"), ("VA3", 6, "ca-on"), ("VA7", 2, "ca-bc"),
    ("VO1", 2, "ca-nf"), ("VO2", 1, "ca-nf"), ("VY1", 1, "ca-yt"), ("VY2", 1, "ca-pe"),
    # Europe.
    ("DL", 20, "eu"), ("DJ", 8, "eu"), ("DK", 8, "eu"), ("F", 14, "eu"), ("G", 14, "eu"),
    ("GM", 3, "eu"), ("GW", 2, "eu"), ("I", 10, "eu"), ("IK", 6, "eu"), ("EA", 10, "eu"),
    ("OH", 6, "eu"), ("SM", 7, "eu"), ("LA", 4, "eu"), ("OZ", 4, "eu"), ("ON", 5, "eu"),
    ("PA", 6, "eu"), ("OK", 5, "eu"), ("SP", 6, "eu"), ("HA", 4, "eu"), ("YU", 3, "eu"),
    ("9A", 3, "eu"), ("S5", 2, "eu"), ("LZ", 3, "eu"), ("YO", 3, "eu"), ("UA", 10, "eu"),
    ("HB9", 3, "eu"), ("OE", 3, "eu"), ("CT", 2, "eu"), ("EI", 2, "eu"),
    # Asia.
    ("JA", 14, "as"), ("JH", 6, "as"), ("JR", 5, "as"), ("JE", 3, "as"), ("BV", 3, "as"),
    ("BY", 2, "as"), ("HL", 4, "as"), ("VU", 3, "as"), ("9V1", 1, "as"), ("HS", 2, "as"),
    ("4X", 2, "as"), ("A4", 1, "as"), ("UA9", 3, "as"),
    # Islands and other rare places.
    ("KH6", 3, "isl"), ("KH2", 1, "isl"), ("KL7", 2, "isl"), ("KP4", 2, "isl"),
    ("FO", 1, "isl"), ("3D2", 1, "isl"), ("VP2", 1, "isl"), ("VP5", 1, "isl"),
    ("VP8", 1, "isl"), ("FK", 1, "isl"), ("FR", 1, "isl"), ("5W", 1, "isl"),
    ("T32", 1, "isl"), ("H44", 1, "isl"), ("ZK1", 1, "isl"), ("A35", 1, "isl"),
    ("V73", 1, "isl"), ("VK9", 1, "isl"), ("ZL7", 1, "isl"), ("FG", 1, "isl"),
    # The rest of the world.
    ("VK", 5, "dx"), ("ZL", 3, "dx"), ("PY", 5, "dx"), ("LU", 4, "dx"), ("ZS", 3, "dx"),
    ("XE", 2, "dx"), ("CE", 2, "dx"), ("5Z4", 1, "dx"), ("V5", 1, "dx"), ("VK6", 2, "dx"),
]

LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
SUFFIX_LENGTHS = [1, 2, 3]
SUFFIX_CUM_WEIGHTS = [1, 7, 19]  # one, two, three letters: 1 : 6 : 12

FIRST_NAMES = ["JOHN", "HANS", "PIERRE", "MARIO", "JUAN", "KARL", "YOSHI", "IVAN", "PETER",
               "ANNA", "BOB", "JIM", "LARS", "JAN", "PAOLO", "KENJI", "RAVI", "MIKE", "TOM"]
LAST_NAMES = ["SMITH", "MUELLER", "DUPONT", "ROSSI", "GARCIA", "SUZUKI", "PETROV", "JONES",
              "NIELSEN", "JANSEN", "KOWALSKI", "NAGY", "SATO", "SHARMA", "BROWN", "MILLER"]
STREETS = ["MAIN ST", "OAK AVE", "HAUPTSTRASSE 12", "RUE DE LA PAIX", "VIA ROMA",
           "CALLE MAYOR", "ELM DRIVE", "KING ST W", "PARK ROAD", "LAKESHORE BLVD"]
CITIES = {
    "us": [("NEWINGTON", "CT 06111"), ("DALLAS", "TX 75201"), ("DENVER", "CO 80202"),
           ("SEATTLE", "WA 98101"), ("BOSTON", "MA 02101"), ("MIAMI", "FL 33101")],
    "eu": [("MUENCHEN", "GERMANY"), ("PARIS", "FRANCE"), ("LONDON", "ENGLAND"),
           ("ROMA", "ITALY"), ("MADRID", "SPAIN"), ("HELSINKI", "FINLAND")],
    "as": [("TOKYO", "JAPAN"), ("TAIPEI", "TAIWAN"), ("SEOUL", "KOREA"),
           ("NEW DELHI", "INDIA"), ("BANGKOK", "THAILAND")],
    "isl": [("PAPEETE", "TAHITI"), ("SUVA", "FIJI"), ("HONOLULU HI 96813", "USA"),
            ("STANLEY", "FALKLAND ISLANDS"), ("NOUMEA", "NEW CALEDONIA")],
    "dx": [("SYDNEY", "AUSTRALIA"), ("AUCKLAND", "NEW ZEALAND"), ("SAO PAULO", "BRAZIL"),
           ("BUENOS AIRES", "ARGENTINA"), ("CAPE TOWN", "SOUTH AFRICA")],
}
PROVINCES = {
    "ca-ns": ("HALIFAX", "NOVA SCOTIA", "B3H 1A1"), "ca-qc": ("MONTREAL", "QUEBEC", "H2X 1Y4"),
    "ca-on": ("TORONTO", "ONTARIO", "M5V 2T6"), "ca-mb": ("WINNIPEG", "MANITOBA", "R3C 0V8"),
    "ca-sk": ("REGINA", "SASKATCHEWAN", "S4P 3Y2"), "ca-ab": ("CALGARY", "ALBERTA", "T2P 1J9"),
    "ca-bc": ("VANCOUVER", "BRITISH COLUMBIA", "V6B 4Y8"), "ca-nf": ("ST JOHNS", "NEWFOUNDLAND", "A1C 5M2"),
    "ca-yt": ("WHITEHORSE", "YUKON", "Y1A 2C6"), "ca-pe": ("CHARLOTTETOWN", "PEI", "C1A 4P3"),
}
NOTES = ["SAE AND 2 IRC PLEASE", "NO BUREAU CARDS", "QSL DIRECT ONLY", "ALL QSOS CONFIRMED",
         "LOG CHECKS WELCOME", "QSL VIA BUREAU OR DIRECT", "GREEN STAMPS ONLY", "NO IRCS",
         "ALLOW 6 MONTHS", "QSL MANAGER FOR 1993 OPERATION", "BUREAU CARDS ANSWERED YEARLY"]

MAX_LINE = 255  # the longest line a reader keeps, without its CR LF


class Generator:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        prefixes = [p for p, _, _ in PREFIXES]
        self.cum_weights = list(itertools.accumulate(w for _, w, _ in PREFIXES))
        self.prefixes = prefixes
        self.kind_of = {p: k for p, _, k in PREFIXES}
        # Managers and suppliers come from a small pool, as in real route lists.
        self.managers = [self.callsign()[0] for _ in range(400)]
        self.suppliers = [c for c in (self.callsign()[0] for _ in range(600)) if len(c) <= 7][:300]

    def callsign(self):
        rng = self.rng
        prefix = rng.choices(self.prefixes, cum_weights=self.cum_weights)[0]
        call = prefix if prefix[-1].isdigit() else prefix + str(rng.randrange(10))
        length = rng.choices(SUFFIX_LENGTHS, cum_weights=SUFFIX_CUM_WEIGHTS)[0]
        call += "".join(rng.choices(LETTERS, k=length))
        if rng.random() < 0.01:  # a portable or mobile station now and then
            call += rng.choice(["/P", "/M", "/QRP"])
        return call[:10], prefix

    def unique_callsigns(self, count):
        """Sorted list of (callsign, kind), unique callsigns."""
        seen = {}
        while len(seen) < count:
            call, prefix = self.callsign()
            if call not in seen:
                seen[call] = self.kind_of[prefix]
        return sorted(seen.items())

    def date(self, first_year, last_year):
        rng = self.rng
        day = rng.randrange((last_year - first_year + 1) * 12 * 28)
        return "%02d%02d%02d" % ((first_year + day // 336) % 100, day // 28 % 12 + 1, day % 28 + 1)

    def supplier(self):
        return "" if self.rng.random() < 0.05 else self.rng.choice(self.suppliers)

    def address(self, call, kind):
        rng = self.rng
        name = rng.choice(FIRST_NAMES) + " " + rng.choice(LAST_NAMES)
        if kind.startswith("ca-"):
            city, province, postal = PROVINCES[kind]
            street = "%d %s" % (rng.randint(1, 9999), rng.choice(STREETS))
            return [name, street, city + " " + province, postal, "CANADA"]
        city, region = rng.choice(CITIES.get(kind, CITIES["dx"]))
        if rng.random() < 0.5:
            first = "BOX %d" % rng.randint(1, 9999)
        else:
            first = "P.O. BOX %d" % rng.randint(1, 99999)
        lines = [name, first, city, region]
        if rng.random() < 0.3:
            lines.insert(1, "%d %s" % (rng.randint(1, 999), rng.choice(STREETS)))
        return lines

    def info(self, call, kind, room):
        """A QSL route text of at most `room` characters, lines joined by "|"."""
        rng = self.rng
        roll = rng.random()
        manager = rng.choice(self.managers)
        if roll < 0.30:
            lines = [rng.choice(["VIA ", "QSL VIA ", "QSL VIA ", "VIA "]) + manager]
            if rng.random() < 0.3:
                lines.append(rng.choice(["DIRECT ONLY", "OR BUREAU", "BURO OK", NOTES[0]]))
        elif roll < 0.50:
            lines = [rng.choice(["BUREAU", "BURO", "DIRECT", "QSL VIA BUREAU", "DIRECT OR BUREAU",
                                 "QSL DIRECT ONLY", "DIRECT WITH SAE"])]
        elif roll < 0.56:
            lines = [rng.choice(["QSL TO ", "QSL DIRECT TO ", "QSL VIA "]) + call + " HOME CALL"]
        elif roll < 0.58:
            lines = [rng.choice(["SILENT KEY", "PIRATE", "PIRAT", "SILENT KEY 1994|NO QSL",
                                 "PIRATE OPERATION|DO NOT QSL"])]
        elif roll < 0.98:
            lines = self.address(call, kind)
            if rng.random() < 0.3:
                lines.insert(0, rng.choice(["DIRECT:", "QSL DIRECT TO", "VIA " + manager + " OR"]))
            if rng.random() < 0.2:
                lines.append(rng.choice(NOTES))
        else:  # a long text that fills its line
            lines = ["QSL VIA " + manager, "OR DIRECT TO"] + self.address(call, kind)
            for note in rng.sample(NOTES, len(NOTES)):
                if len("|".join(lines)) >= room:
                    break
                lines.append(note)
        return "|".join(lines)[:room]

    def update_line(self, call, kind, first_year, last_year):
        date = self.date(first_year, last_year)
        by = self.supplier()
        head = "%s,%s,%s," % (call, date, by)
        return head + self.info(call, kind, MAX_LINE - len(head))


def update_lines(calls, generator, first_year, last_year):
    """One update line (without its line end) per (callsign, kind), in the given order."""
    return [generator.update_line(c, k, first_year, last_year) for c, k in calls]


def write_lines(path, lines):
    with open(path, "w", newline="") as out:
        for line in lines:
            out.write(line + "\r\n")


def store_data(count, seed, daily_count=10000, reuse_count=10000):
    """The data of one benchmark run, all from one seed:
    - "lines": `count` update lines for an empty store, dates 1988 to 1997;
    - "reuse_prep": `reuse_count` later lines (1998) for stored stations, whose
      merge replaces texts and so leaves free slots behind;
    - "daily": `daily_count` lines of 1999, half for new stations, half for stored ones.
    Each list is sorted by callsign and holds every callsign once."""
    generator = Generator(seed)
    new_count = daily_count // 2
    universe = generator.unique_callsigns(count + new_count)
    rng = generator.rng
    held_out = set(rng.sample(range(len(universe)), new_count))
    stored = [cw for i, cw in enumerate(universe) if i not in held_out]
    new = [cw for i, cw in enumerate(universe) if i in held_out]
    lines = update_lines(stored, generator, 1988, 1997)
    prep = sorted(rng.sample(stored, min(reuse_count, len(stored))))
    old = rng.sample(stored, min(daily_count - new_count, len(stored)))
    return {
        "lines": lines,
        "reuse_prep": update_lines(prep, generator, 1998, 1998),
        "daily": update_lines(sorted(new + old), generator, 1999, 1999),
        "callsigns": [c for c, _ in stored],
    }


MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]


def bulletin(blocks, seed):
    """A route bulletin of `blocks` blocks, as lines without line ends: a message
    header, then per block "UPD/..." , the callsign line, the supplier header
    (first block only), a separator, the information lines and "**/EXIT"."""
    generator = Generator(seed)
    rng = generator.rng
    supplier = rng.choice(generator.suppliers)
    out = ["FROM: " + supplier, "TO  : QSL @ WW", "SUBJECT: QSL ROUTES", ""]
    for number, (call, kind) in enumerate(generator.unique_callsigns(blocks)):
        out.append("UPD/QSL ROUTE %d" % (number + 1))
        out.append(call)
        if number == 0:
            out.append("UPDATED BY %s: %d-%s-1995" % (supplier, rng.randint(1, 28), rng.choice(MONTHS)))
        out.append("-" * 30)
        text = generator.info(call, kind, 200)
        for line in text.split("|"):
            out.append(line.lower() if rng.random() < 0.05 else line)
        out.append("**/EXIT")
        out.append("")
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["lines", "bulletin"])
    parser.add_argument("count", type=int)
    parser.add_argument("file")
    parser.add_argument("--seed", type=int, default=1995)
    args = parser.parse_args()
    if args.what == "lines":
        write_lines(args.file, store_data(args.count, args.seed)["lines"])
    else:
        write_lines(args.file, bulletin(args.count, args.seed))


if __name__ == "__main__":
    main()
