#!/usr/bin/env python3
"""Writes realistic Japanese sheets for the file half of the encoding survey
(bench/encoding_survey.sh).

    encoding_survey_files.py IPADIC_DIR OUT [PER_SHAPE_AND_SIZE]

OUT gets one sheet a line, "SHAPE<TAB>ROWS<TAB>LINE<TAB>LINE...", each LINE a row of the sheet
in UTF-8 with its fields joined by commas (no field holds a comma, quote, tab or line end). ROWS
counts the data rows, 5, 20 or 100, a header aside. The shapes are the sheets whose first lines
beyond ASCII are short kanji: lists of prefectures, common surnames, place names, addresses and
products, a Japanese header over prefecture rows, and payroll rows with the half-width reading
before or after the kanji name; and bank transfer rows in half-width katakana only, the legacy
Shift_JIS files that must keep reading as Shift_JIS. Every character has a form in both Shift_JIS and EUC-JP, so that
an export in either encoding can read back as the sheet. The same seed gives the same sheets.
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from encoding_survey_cells import (PREFECTURES, Words, address, company, to_half,  # noqa: E402
                                   usable)

SIZES = [5, 20, 100]

# The most common surnames, most common first.
SURNAMES = (
    "佐藤 鈴木 高橋 田中 伊藤 渡辺 山本 中村 小林 加藤 吉田 山田 佐々木 山口 松本 井上 木村 林 "
    "斎藤 清水 山崎 森 池田 橋本 阿部 石川 山下 中島 石井 小川 前田 岡田 長谷川 藤田 後藤 近藤 "
    "村上 遠藤 青木 坂本 斉藤 福田 太田 西村 藤井 金子 岡本 藤原 中野 三浦 原田 中川 松田 竹内 "
    "小野 田村 中山 和田 石田 森田 上田 原 内田 柴田 酒井 宮崎 横山 高木 安藤 宮本 大野 小島 "
    "谷口 今井 工藤 高田 増田 丸山 杉山 村田 大塚 新井 小山 平野 藤本 河野 上野 野口 武田 松井 "
    "千葉 岩崎 菅原 木下 久保 佐野 野村 松尾 市川 菊地").split()

# A product and two of its raw materials.
PRODUCTS = [
    ("醤油", "大豆", "小麦"), ("味噌", "大豆", "米麹"), ("豆腐", "大豆", "にがり"),
    ("納豆", "大豆", "納豆菌"), ("油揚げ", "大豆", "菜種油"), ("日本酒", "米", "米麹"),
    ("焼酎", "大麦", "米麹"), ("みりん", "もち米", "米麹"), ("食酢", "米", "酒粕"),
    ("食パン", "小麦粉", "酵母"), ("うどん", "小麦粉", "食塩"), ("蕎麦", "そば粉", "小麦粉"),
    ("素麺", "小麦粉", "食塩"), ("切餅", "もち米", "食塩"), ("煎餅", "うるち米", "醤油"),
    ("羊羹", "小豆", "砂糖"), ("饅頭", "小麦粉", "小豆"), ("大福", "もち米", "小豆"),
    ("最中", "もち米", "小豆"), ("カステラ", "小麦粉", "鶏卵"), ("バター", "生乳", "食塩"),
    ("チーズ", "生乳", "食塩"), ("ヨーグルト", "生乳", "乳酸菌"), ("乳飲料", "生乳", "砂糖"),
    ("ハム", "豚肉", "食塩"), ("ソーセージ", "豚肉", "香辛料"), ("ベーコン", "豚肉", "食塩"),
    ("蒲鉾", "魚肉", "澱粉"), ("竹輪", "魚肉", "食塩"), ("梅干", "梅", "食塩"),
    ("沢庵", "大根", "米糠"), ("ケチャップ", "トマト", "砂糖"), ("マヨネーズ", "食用油", "鶏卵"),
    ("カレー粉", "香辛料", "小麦粉"), ("緑茶", "茶葉", "緑茶抽出物"), ("紅茶", "茶葉", "香料"),
    ("珈琲", "珈琲豆", "砂糖"), ("苺ジャム", "苺", "砂糖"), ("ポン酢", "柑橘果汁", "醤油"),
    ("胡麻油", "胡麻", "食用油"), ("佃煮", "昆布", "醤油"), ("干物", "鯵", "食塩"),
]
BANK_CODES = [1, 5, 9, 10, 17, 33, 36, 116, 149, 158, 9900]
PRODUCT_GRADES = ["特選", "減塩", "有機", "国産", "無添加", "徳用", "業務用"]


def fits(text):
    """Whether `text` can be written in both encodings, and so exported and read back."""
    try:
        text.encode("shift_jis")
        text.encode("euc_jp")
    except UnicodeEncodeError:
        return False
    return usable(text)


def numbered(header, cells):
    return [header] + ["%d,%s" % (i + 1, c) for i, c in enumerate(cells)]


def draw(rng, items, n):
    """`n` items in random order, without repeats while the list lasts."""
    out = []
    while len(out) < n:
        out += rng.sample(items, min(len(items), n - len(out)))
    return out


def prefecture_run(rng, n, first):
    """`n` prefectures in code order from a code (1 for the first sheet of a size), from
    Okinawa on to Hokkaido again."""
    start = 0 if first else rng.randrange(len(PREFECTURES))
    return [(start + i) % len(PREFECTURES) for i in range(n)]


class Sheets:
    def __init__(self, w):
        self.w = w
        readings = {}
        for text, reading in w.family:
            readings.setdefault(text, reading)
        self.surnames = [(s, readings[s]) for s in SURNAMES if readings.get(s)]
        self.given = [g for g in w.given if g[1] and fits(g[0]) and fits(to_half(g[1]))]
        self.places = sorted({p[0] for p in w.places if fits(p[0])})

    def person(self, rng):
        s, g = rng.choice(self.surnames), rng.choice(self.given)
        return s[0] + " " + g[0], to_half(s[1]) + " " + to_half(g[1])

    def make(self, shape, n, rng, first):
        if shape == "prefectures":
            return ["code,name"] + ["%d,%s" % (i + 1, PREFECTURES[i])
                                    for i in prefecture_run(rng, n, first)]
        if shape == "jp-header":
            return ["都道府県コード,code,value"] + [
                "%02d,JP-%02d,%s" % (i + 1, i + 1, PREFECTURES[i])
                for i in prefecture_run(rng, n, first)]
        if shape == "surnames":
            return numbered("no,surname", draw(rng, SURNAMES, n))
        if shape == "places":
            return numbered("id,place", draw(rng, self.places, n))
        if shape == "addresses":
            cells = []
            while len(cells) < n:
                a = address(rng, self.w)[0]
                if fits(a):
                    cells.append(a)
            return numbered("id,address", cells)
        if shape == "products":
            rows = []
            for p in draw(rng, PRODUCTS, n):
                grade = rng.choice(PRODUCT_GRADES) if rng.random() < 0.3 else ""
                rows.append(",".join((grade + p[0],) + p[1:]))
            return ["製品,原料1,原料2"] + rows
        if shape.startswith("payroll-"):
            # Legacy payroll files: no header, an employee number, the name in kanji and in
            # half-width katakana, the prefecture of the address.
            rows, number = [], rng.randint(1, 500)
            for _ in range(n):
                kanji, half = self.person(rng)
                names = (half, kanji) if shape == "payroll-half-first" else (kanji, half)
                rows.append("%04d,%s,%s,%s" % ((number,) + names + (rng.choice(PREFECTURES),)))
                number += rng.randint(1, 3)
            return rows
        if shape == "bank-half-width":
            # Transfer rows as banks take them: bank, branch, account type and number, the
            # holder in half-width katakana, the amount. No header.
            rows = []
            while len(rows) < n:
                holder = (self.person(rng)[1] if rng.random() < 0.7
                          else to_half(company(rng, self.w)[2]))
                if fits(holder):
                    rows.append("%04d,%03d,%d,%07d,%s,%d" % (
                        rng.choice(BANK_CODES), rng.randint(1, 999), rng.choice((1, 1, 1, 2)),
                        rng.randint(0, 9999999), holder, rng.randrange(1000, 500000, 100)))
            return rows
        raise ValueError(shape)


SHAPES = ["prefectures", "surnames", "places", "addresses", "products", "jp-header",
          "payroll-half-first", "payroll-kanji-first", "bank-half-width"]


def main():
    folder, out = sys.argv[1], sys.argv[2]
    per = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    rng = random.Random(20261216)
    sheets = Sheets(Words(folder))
    with open(out, "w", encoding="utf-8") as f:
        for shape in SHAPES:
            for n in SIZES:
                for k in range(per):
                    lines = sheets.make(shape, n, rng, k == 0)
                    f.write("\t".join([shape, str(n)] + lines) + "\n")


if __name__ == "__main__":
    main()
