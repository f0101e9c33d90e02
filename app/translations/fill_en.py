#!/usr/bin/env python3
# Fills app/translations/ox_en.ts with the English texts below, after
#   lupdate -I . -no-obsolete -locations none -source-language ja_JP \
#           -target-language en_US app/forms app/view -ts app/translations/ox_en.ts
# has brought in the program's source texts. A source text missing here is
# reported and left unfinished (the program then shows the Japanese).
import sys
import xml.etree.ElementTree as ET

EN = {
    # the font dialog: colours and styles
    "黒": "Black", "栗色": "Maroon", "緑": "Green", "オリーブ": "Olive", "濃紺": "Navy",
    "紫": "Purple", "青緑": "Teal", "灰色": "Gray", "銀色": "Silver", "赤": "Red",
    "黄緑": "Lime", "黄": "Yellow", "青": "Blue", "赤紫": "Fuchsia", "水色": "Aqua", "白": "White",
    "標準": "Regular", "斜体": "Italic", "太字": "Bold", "太字 斜体": "Bold Italic",
    "フォント名(&F):": "&Font:", "スタイル(&Y):": "St&yle:", "色(&C):": "&Color:",
    "サンプル": "Sample", "キャンセル": "Cancel", "フォント": "Font", "その他": "Other",
    # the paint view
    "ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)": "Bitmap (*.bmp)", "表示倍率(&M)": "&Magnification",
    "１倍": "1x", "２倍": "2x", "４倍": "4x", "８倍": "8x", "元に戻す": "Undo",
    "スポイト": "Dropper", "ペン": "Pen", "塗り潰し": "Fill", "パレット(&P)": "&Palette",
    "カスタム(&C)...": "&Custom...", "模様(&S)": "&Style",
    "ビットマップ(&B)...": "&Bitmap...", "ビットマップを読み込めません。\n": "Cannot read the bitmap.\n",
    # about and help
    "このプログラムは ru/REZ を使用して作成されています": "This program was made with ru/REZ",
    "バージョン情報": "About", "ヘルプファイル ox.html が見つかりません。": "The help file ox.html was not found.",
    "ヘルプを表示するブラウザを起動できません。\n": "Cannot start a browser to show the help.\n",
    # colour and width
    "線色(&C)": "Line &color", "線幅(&W)": "Line &width", "単位 (0.1mm)": "Unit (0.1 mm)",
    "色と線幅": "Color and Width", "色": "Color",
    "'%1' は有効な整数値ではありません。": "'%1' is not a valid integer.",
    # copy
    "コピーしています...": "Copying...",
    "コピーする図形が選択されていません。": "Nothing is selected to copy.",
    "選択した範囲は、この縮尺では図にできません。縮尺を大きくしてください。":
        "The selected area cannot be drawn at this scale. Choose a larger scale.",
    "イメージ(&I)": "&Image", "拡張メタファイル形式(&M)": "Enhanced &metafile",
    "ビットマップ形式(&B)": "&Bitmap", "縮尺(&S)": "&Scale", "縮尺 1/": "Scale 1/",
    "クリップボードにコピー": "Copy to Clipboard",
    "縮尺に 0 以下を指定することはできません。": "The scale must be greater than 0.",
    # find
    "検索(&S)": "&Search", "前へ(&P)": "&Previous", "次へ(&N)": "&Next", "文字の検索": "Find Text",
    "「%1」を含む文字は見つかりませんでした。": "No text containing \u201c%1\u201d was found.",
    "%1 / %2 件": "%1 of %2",
    # the main window
    "JW_CAD 図面(*.jwc *.JWC *.jww *.JWW);;JW_CAD for DOS(*.jwc *.JWC);;JW_CAD for Windows(*.jww *.JWW);;拡張メタファイル(*.emf *.EMF)":
        "JW_CAD drawings (*.jwc *.JWC *.jww *.JWW);;JW_CAD for DOS (*.jwc *.JWC);;JW_CAD for Windows (*.jww *.JWW);;Enhanced metafiles (*.emf *.EMF)",
    "表示レイアの変更": "Change the layers shown",
    "ファイル(&F)": "&File", "開く(&O)...": "&Open...", "閉じる(&C)": "&Close",
    "名前を付けて保存(&A)...": "Save &As...", "印刷(&P)...": "&Print...",
    "レジストリ情報の削除(&R)": "&Remove Registry Information", "終了(&X)": "E&xit",
    "編集(&E)": "&Edit", "範囲選択(&S)": "&Select Area", "コピー(&C)...": "&Copy...",
    "文字の検索(&F)...": "&Find Text...", "距離の測定(&M)": "&Measure Distance",
    "表示(&V)": "&View", "JWC編集画面(&E)": "JWC &Editing View", "ペイント編集画面(&P)": "&Paint Editing View",
    "拡大(&I)\t+": "Zoom &In\t+", "縮小(&O)\t-": "Zoom &Out\t-", "全体表示(&W)\tHome": "&Whole Drawing\tHome",
    "全画面表示(&U)": "F&ull Screen", "&de/32 zir Iru の起動": "Start &de/32 zir Iru",
    "&JW_CAD の起動": "Start &JW_CAD", "環境設定(&S)...": "&Settings...", "ヘルプ(&H)": "&Help",
    "ox ヘルプ(&H)": "ox &Help", "バージョン情報(&A)...": "&About...",
    "開く": "Open", "ファイルを開く": "Open a file", "保存": "Save", "ファイルに保存": "Save to File",
    "印刷": "Print", "コピー": "Copy", "ペイント": "Paint", "画面表示の切替え": "Switch the view",
    "範囲選択": "Select Area", "このファイルを開くことはできません": "This file cannot be opened",
    "ヘッダー": "header", "グループの縮尺": "group scales", "レイヤーの設定": "layer settings",
    "ヘッダーの A 行": "header line A", "ヘッダーの B 行": "header line B", "ヘッダーの C 行": "header line C",
    "線": "lines", "円・円弧": "circles and arcs", "文字": "texts", "点": "points", "データ": "data",
    "図面ファイル「%1」は壊れているため、開けません。\n": "The drawing \u201c%1\u201d is damaged and cannot be opened.\n",
    "ヘッダーの A 行 (%1 バイト目) の%2の数 (%3) が負の数です。":
        "Header line A (byte %1) gives a negative number of %2 (%3).",
    "ヘッダーの A 行 (%1 バイト目) は%2を %3 個 (%4) としていますが、ファイルは %5 バイトで、%2の部分の途中で終わっています (%6 バイトが必要、入るのは %7 個まで)。":
        "Header line A (byte %1) gives %3 %2 (%4), but the file has %5 bytes and ends within the %2 (%6 bytes needed; room for %7 at most).",
    "ヘッダーの C 行 (%1 バイト目) の文字バッファーの大きさ (%2 バイト) が範囲外です。":
        "Header line C (byte %1) gives a text buffer size (%2 bytes) out of range.",
    "ファイルは %1 バイトで、%2 (%3 バイト目から) の途中で終わっています。":
        "The file has %1 bytes and ends within the %2 (from byte %3).",
    " — ox": " — ox",
    "ファイル「%1」を開けませんでした。": "Could not open the file \u201c%1\u201d.",
    "ファイル「%1」が見つかりません。\n最近使ったファイルの一覧から外しました。":
        "The file \u201c%1\u201d was not found.\nIt has been removed from the recent files.",
    "測定: 2 点をクリックしてください (Esc で終了)": "Measure: click two points (Esc to stop)",
    "距離 %1 mm  角度 %2°": "Distance %1 mm  Angle %2°",
    "ペイント編集画面に変換しています...": "Converting to the paint editing view...",
    "選択した範囲を図にできませんでした。\n": "Could not draw the selected area.\n",
    "グループ": "Group", "レイヤ%1": "Layer %1", "全": "All",
    # print
    "ox - EMF印刷": "ox - EMF print", "ox - BMP印刷": "ox - BMP print",
    "PDF ファイル (*.pdf)": "PDF files (*.pdf)", "印刷(&P)": "&Print", "設定(&T)...": "Se&tup...",
    "水平位置(&H)": "&Horizontal position", "左端あわせ": "Left", "中央あわせ": "Center", "右端あわせ": "Right",
    "鉛直位置(&V)": "&Vertical position", "上端あわせ": "Top", "下端あわせ": "Bottom",
    "画像サイズ(&S)": "Picture &size", "原形のサイズ": "Original size", "倍率": "Factor",
    "幅": "Width", "高さ": "Height", "印刷の準備をしています...": "Preparing to print...",
    "印刷する図形が選択されていません。": "Nothing is selected to print.",
    "'%1' は正しい浮動小数点数ではありません。": "'%1' is not a valid number.",
    "%1 に書き込めません。": "Cannot write to %1.", "印刷できませんでした。": "Could not print.",
    "PDF ファイルに印刷": "Print to PDF File",
    # save
    "ファイル「%1」に保存できませんでした。": "Could not save to the file \u201c%1\u201d.",
    " は既に存在します。\n上書きしますか?": " already exists.\nDo you want to replace it?",
    "拡張メタファイル(&EMF)": "Enhanced metafile (&EMF)", "拡張メタファイル(*.emf)|*.emf": "Enhanced metafile (*.emf)|*.emf",
    "Windowsメタファイル(&WMF)": "Windows metafile (&WMF)", "ウィンドウズメタファイル(*.wmf)|*.wmf": "Windows metafile (*.wmf)|*.wmf",
    "ビットマップファイル(&BMP)": "Bitmap file (&BMP)", "ビットマップファイル(*.bmp)|*.bmp": "Bitmap file (*.bmp)|*.bmp",
    "JPEGファイル(&JPG)": "JPEG file (&JPG)", "JPEGファイル(*.jpg)|*.jpg": "JPEG file (*.jpg)|*.jpg",
    "PDFファイル(&PDF)": "PDF file (&PDF)", "PDFファイル(*.pdf)|*.pdf": "PDF file (*.pdf)|*.pdf",
    "SVGファイル(S&VG)": "SVG file (S&VG)", "SVGファイル(*.svg)|*.svg": "SVG file (*.svg)|*.svg",
    "ファイル形式(&T)": "File &type", "ファイル名(&N)": "File &name", "参照": "Browse",
    "名前を付けて保存": "Save As", "ファイル名が不正です。": "The file name is not valid.",
    "保存しています...": "Saving...", "保存する図形が選択されていません。": "Nothing is selected to save.",
    "PNGファイル(*.png)|*.png|ビットマップファイル(*.bmp)|*.bmp|JPEGファイル(*.jpg)|*.jpg":
        "PNG file (*.png)|*.png|Bitmap file (*.bmp)|*.bmp|JPEG file (*.jpg)|*.jpg",
    # settings
    "実線": "Solid", "破線": "Dashed", "一点鎖線": "Chain", "二点鎖線": "Double chain", "補助線": "Auxiliary",
    "色(&C)": "&Colors", "背景色": "Background", "ツールバー(&T)": "&Tool bar",
    "ツールバーの表示(&V)": "Show the tool bar (&V)",
    "ボタン名の表示(&C)": "Show button &captions", "線種が実線以外の場合": "For line types other than solid",
    "線幅は 0 (細線)となります。": "the width is 0 (thin line).", "線種(&T)": "Line &type",
    "文字サイズは元図に依存": "Text size follows the drawing", "フォント(&F)": "&Fonts",
    "&JPEGファイル": "&JPEG file", "圧縮クオリティ(&C)": "&Compression quality",
    "画面": "Screen", "線の変換": "Lines", "文字の変換": "Texts", "画像変換": "Pictures", "環境設定": "Settings",
    # paint conversion
    "縮尺の数が大きすぎます。1 から 2147483647 までの数を指定してください。":
        "The scale is too large. Give a number from 1 to 2147483647.",
    "ペイント編集": "Paint Editing", "線種": "Line Type",
    # the kernel's message boxes and dialogs
    "do/32が正常にセットアップされていません。": "do/32 is not set up correctly.",
    "補助ファイルのパスを獲得することができませんでした": "The path of its support files could not be found.",
    "処理は中断します": "The operation is stopped.",
    "do/32が正常にセットアップされていません。\n補助ファイルのパスを獲得することができませんでした\n\n処理は中断します":
        "do/32 is not set up correctly.\nThe path of its support files could not be found.\n\nThe operation is stopped.",
    "DXFファイルが図面に見合わない大きさになるため、書き出しを中断しました（図形が壊れていませんか）。":
        "The DXF file would grow far beyond the drawing's size, so writing it was stopped (is the drawing damaged?).",
    "ローカルディスク以外のファイルは開けません。": "Only files on a local disk can be opened.",
    "プログラムを起動できませんでした。": "The program could not be started.",
    "このプログラムは ru/REZを使用し作成されています。\nこのプログラムについての質問などはプログラム作成者または配布者に連絡してください。":
        "This program was made with ru/REZ.\nFor questions about this program, contact its author or distributor.",
    "ox 図面表示・変換カーネル kdvcl1": "ox drawing viewer and converter kernel kdvcl1",
    "テキストバッファがオーバーしています。保存できません。": "The text buffer is full. The file cannot be saved.",
    "保存するファイルが作成出来ません": "The file to save cannot be created.",
    "ﾒﾓﾘ割当失敗!!": "Memory allocation failed!!",
}

# A source text whose English depends on where it shows: (context, source).
BY_CONTEXT = {}

def main(path):
    tree = ET.parse(path)
    missing = 0
    for ctx in tree.getroot().iter("context"):
        name = ctx.find("name").text
        for m in ctx.iter("message"):
            src = m.find("source").text
            tr = m.find("translation")
            en = BY_CONTEXT.get((name, src), EN.get(src))
            if en is None:
                print(f"no English for {name}: {src!r}", file=sys.stderr)
                missing += 1
                continue
            tr.text = en
            tr.attrib.pop("type", None)
    ET.indent(tree)
    with open(path, "wb") as f:
        f.write(b'<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n')
        tree.write(f, encoding="utf-8", xml_declaration=False)
        f.write(b"\n")
    return 1 if missing else 0

if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "app/translations/ox_en.ts"))
