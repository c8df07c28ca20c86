#!/usr/bin/env python3
"""Writes realistic Japanese cells for the encoding survey (bench/encoding_survey.sh).

    encoding_survey_cells.py IPADIC_DIR OUT [PER_BUCKET]

IPADIC_DIR holds the IPA dictionary's source CSVs (EUC-JP), as Debian's mecab-ipadic ships
them. OUT gets one cell a line, "KIND<TAB>TEXT": nouns, person names, addresses, organisations,
verbs and adjectives in their inflected forms, full-width and half-width katakana readings,
half-width readings joined by the separators of legacy files, and mixed cells, each kind in
lengths from 1 to 200 characters. The same seed gives the same cells.
"""
import csv
import os
import random
import sys
import unicodedata

BUCKETS = [(1, 1), (2, 3), (4, 7), (8, 15), (16, 31), (32, 63), (64, 127), (128, 200)]

PREFECTURES = (
    "北海道 青森県 岩手県 宮城県 秋田県 山形県 福島県 茨城県 栃木県 群馬県 埼玉県 千葉県 東京都 "
    "神奈川県 新潟県 富山県 石川県 福井県 山梨県 長野県 岐阜県 静岡県 愛知県 三重県 滋賀県 京都府 "
    "大阪府 兵庫県 奈良県 和歌山県 鳥取県 島根県 岡山県 広島県 山口県 徳島県 香川県 愛媛県 高知県 "
    "福岡県 佐賀県 長崎県 熊本県 大分県 宮崎県 鹿児島県 沖縄県").split()
PREFECTURE_READINGS = (
    "ホッカイドウ アオモリケン イワテケン ミヤギケン アキタケン ヤマガタケン フクシマケン イバラキケン "
    "トチギケン グンマケン サイタマケン チバケン トウキョウト カナガワケン ニイガタケン トヤマケン "
    "イシカワケン フクイケン ヤマナシケン ナガノケン ギフケン シズオカケン アイチケン ミエケン シガケン "
    "キョウトフ オオサカフ ヒョウゴケン ナラケン ワカヤマケン トットリケン シマネケン オカヤマケン "
    "ヒロシマケン ヤマグチケン トクシマケン カガワケン エヒメケン コウチケン フクオカケン サガケン "
    "ナガサキケン クマモトケン オオイタケン ミヤザキケン カゴシマケン オキナワケン").split()
PARTICLES = ["が", "を", "に", "の", "は", "で", "と", "から", "まで", "より", "へ", "も"]
COMPANY_FORMS = [("株式会社", "ｶﾌﾞｼｷｶﾞｲｼｬ", "ｶ)"), ("有限会社", "ﾕｳｹﾞﾝｶﾞｲｼｬ", "ﾕ)"),
                 ("合同会社", "ｺﾞｳﾄﾞｳｶﾞｲｼｬ", "ﾄﾞ)")]


def half_width_table():
    """Full-width katakana and punctuation to their half-width forms."""
    table = {}
    for cp in range(0xFF61, 0xFFA0):
        h = chr(cp)
        table.setdefault(unicodedata.normalize("NFKC", h), h)
        for mark in ("\uFF9E", "\uFF9F"):
            voiced = unicodedata.normalize("NFKC", h + mark)
            if len(voiced) == 1:
                table.setdefault(voiced, h + mark)
    # Katakana without a half-width form, as legacy files write them.
    table.update({"ヵ": "ｶ", "ヶ": "ｹ", "ヮ": "ﾜ", "ヰ": "ｲ", "ヱ": "ｴ", "・": "･", "　": " "})
    return table


HALF = half_width_table()


def to_half(text):
    return "".join(HALF.get(c, c) for c in text)


def usable(text):
    return text and not any(c in text for c in ',"\t\r\n')


def read_dictionary(folder, name):
    rows = []
    with open(os.path.join(folder, name), encoding="euc_jp", errors="replace") as f:
        for row in csv.reader(f):
            if len(row) >= 12 and usable(row[0]) and "\ufffd" not in "".join(row):
                rows.append(row)
    return rows


def reading(row):
    return row[11] if len(row) > 11 and row[11] != "*" else ""


class Words:
    def __init__(self, folder):
        nouns = []
        for name in ("Noun.csv", "Noun.verbal.csv", "Noun.adjv.csv", "Noun.adverbal.csv",
                     "Noun.others.csv", "Noun.proper.csv"):
            nouns += read_dictionary(folder, name)
        names = read_dictionary(folder, "Noun.name.csv")
        self.nouns = [(r[0], reading(r)) for r in nouns]
        self.family = [(r[0], reading(r)) for r in names if r[7] == "姓"]
        self.given = [(r[0], reading(r)) for r in names if r[7] == "名"]
        self.places = [(r[0], reading(r)) for r in read_dictionary(folder, "Noun.place.csv")]
        self.orgs = [(r[0], reading(r)) for r in read_dictionary(folder, "Noun.org.csv")]
        self.verbs = [(r[0], reading(r))
                      for r in read_dictionary(folder, "Verb.csv") + read_dictionary(folder, "Adj.csv")]
        self.all_read = [w for w in self.nouns + self.places + self.orgs + self.family + self.given
                         if w[1]]


def address(rng, w):
    i = rng.randrange(len(PREFECTURES))
    a, b = rng.choice(w.places), rng.choice(w.places)
    numbers = "%d-%d-%d" % (rng.randint(1, 9), rng.randint(1, 30), rng.randint(1, 20))
    if rng.random() < 0.5:
        numbers = "%d丁目%d番%d号" % (rng.randint(1, 9), rng.randint(1, 30), rng.randint(1, 20))
    return (PREFECTURES[i] + a[0] + b[0] + numbers,
            PREFECTURE_READINGS[i] + a[1] + " " + b[1] + " " + numbers.split("丁")[0])


def person(rng, w):
    f, g = rng.choice(w.family), rng.choice(w.given)
    sep = rng.choice(["", " ", "　"])
    return f[0] + sep + g[0], f[1] + " " + g[1]


def company(rng, w):
    form = rng.choice(COMPANY_FORMS)
    org = rng.choice(w.orgs + w.nouns)
    if rng.random() < 0.5:
        return form[0] + org[0], form[1] + "､" + org[1], form[2] + org[1]
    return org[0] + form[0], org[1] + "､" + form[1], org[1] + form[2].rstrip(")") + ")"


def piece(kind, rng, w):
    """One item of a kind; cells of a length are made of items joined by `joiner(kind)`."""
    if kind == "noun":
        return rng.choice(w.nouns)[0]
    if kind == "name":
        return person(rng, w)[0]
    if kind == "address":
        return address(rng, w)[0]
    if kind == "org":
        return rng.choice(w.orgs)[0] if rng.random() < 0.6 else company(rng, w)[0]
    if kind == "verb":
        return rng.choice(w.verbs)[0]
    if kind == "katakana":
        return rng.choice(w.all_read)[1]
    if kind == "half-name":
        return to_half(person(rng, w)[1])
    if kind == "half-address":
        return to_half(address(rng, w)[1])
    if kind == "half-org":
        c = company(rng, w)
        return to_half(c[1] if rng.random() < 0.5 else c[2])
    if kind == "half-word":
        return to_half(rng.choice(w.all_read)[1])
    if kind == "half-joined":
        parts = [to_half(rng.choice(w.all_read)[1]) for _ in range(rng.randint(2, 3))]
        return rng.choice(["･", "､"]).join(parts)
    if kind == "sentence":
        n, v = rng.choice(w.nouns)[0], rng.choice(w.verbs)[0]
        return n + rng.choice(PARTICLES) + v
    if kind == "mixed":
        r = rng.random()
        if r < 0.25:
            return to_half(company(rng, w)[2]) + rng.choice(w.places)[0] + "支店"
        if r < 0.5:
            return person(rng, w)[0] + " (" + to_half(person(rng, w)[1]) + ")"
        if r < 0.75:
            return "%s %d個 %d円" % (rng.choice(w.nouns)[0], rng.randint(1, 99),
                                    rng.randint(100, 99999))
        return rng.choice(w.nouns)[0] + " " + to_half(rng.choice(w.all_read)[1])
    raise ValueError(kind)


KINDS = ["noun", "name", "address", "org", "verb", "katakana", "half-name", "half-address",
         "half-org", "half-word", "half-joined", "sentence", "mixed"]


def joiner(kind):
    if kind.startswith("half-"):
        return " "
    return {"sentence": "、", "mixed": " ", "name": "、", "address": " "}.get(kind, "")


def cell(kind, length, rng, w):
    text = ""
    while len(text) < length:
        p = piece(kind, rng, w)
        text = p if not text else text + joiner(kind) + p
    if length == 1:
        # A voiced mark alone is no cell anyone writes.
        return rng.choice([c for c in text if c not in " \uFF9E\uFF9F"] or [text[0]])
    return text[:length].strip()


def main():
    folder, out = sys.argv[1], sys.argv[2]
    per_bucket = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    rng = random.Random(20261216)
    w = Words(folder)
    seen = set()
    with open(out, "w", encoding="utf-8") as f:
        for kind in KINDS:
            for low, high in BUCKETS:
                made = 0
                for _ in range(per_bucket * 20):
                    if made == per_bucket:
                        break
                    text = cell(kind, rng.randint(low, high), rng, w)
                    if not usable(text) or (kind, text) in seen or all(ord(c) < 0x80 for c in text):
                        continue
                    seen.add((kind, text))
                    f.write(kind + "\t" + text + "\n")
                    made += 1


if __name__ == "__main__":
    main()
