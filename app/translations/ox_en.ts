<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
  <context>
    <name>TFontDialog</name>
    <message>
      <source>黒</source>
      <translation>Black</translation>
    </message>
    <message>
      <source>栗色</source>
      <translation>Maroon</translation>
    </message>
    <message>
      <source>緑</source>
      <translation>Green</translation>
    </message>
    <message>
      <source>オリーブ</source>
      <translation>Olive</translation>
    </message>
    <message>
      <source>濃紺</source>
      <translation>Navy</translation>
    </message>
    <message>
      <source>紫</source>
      <translation>Purple</translation>
    </message>
    <message>
      <source>青緑</source>
      <translation>Teal</translation>
    </message>
    <message>
      <source>灰色</source>
      <translation>Gray</translation>
    </message>
    <message>
      <source>銀色</source>
      <translation>Silver</translation>
    </message>
    <message>
      <source>赤</source>
      <translation>Red</translation>
    </message>
    <message>
      <source>黄緑</source>
      <translation>Lime</translation>
    </message>
    <message>
      <source>黄</source>
      <translation>Yellow</translation>
    </message>
    <message>
      <source>青</source>
      <translation>Blue</translation>
    </message>
    <message>
      <source>赤紫</source>
      <translation>Fuchsia</translation>
    </message>
    <message>
      <source>水色</source>
      <translation>Aqua</translation>
    </message>
    <message>
      <source>白</source>
      <translation>White</translation>
    </message>
    <message>
      <source>標準</source>
      <translation>Regular</translation>
    </message>
    <message>
      <source>斜体</source>
      <translation>Italic</translation>
    </message>
    <message>
      <source>太字</source>
      <translation>Bold</translation>
    </message>
    <message>
      <source>太字 斜体</source>
      <translation>Bold Italic</translation>
    </message>
    <message>
      <source>フォント名(&amp;F):</source>
      <translation>&amp;Font:</translation>
    </message>
    <message>
      <source>スタイル(&amp;Y):</source>
      <translation>St&amp;yle:</translation>
    </message>
    <message>
      <source>色(&amp;C):</source>
      <translation>&amp;Color:</translation>
    </message>
    <message>
      <source>サンプル</source>
      <translation>Sample</translation>
    </message>
    <message>
      <source>キャンセル</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>フォント</source>
      <translation>Font</translation>
    </message>
    <message>
      <source>その他</source>
      <translation>Other</translation>
    </message>
  </context>
  <context>
    <name>TLongWork</name>
    <message>
      <source>キャンセル</source>
      <translation>Cancel</translation>
    </message>
  </context>
  <context>
    <name>TPaintView</name>
    <message>
      <source>ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)</source>
      <translation>Bitmap (*.bmp)</translation>
    </message>
    <message>
      <source>表示倍率(&amp;M)</source>
      <translation>&amp;Magnification</translation>
    </message>
    <message>
      <source>１倍</source>
      <translation>1x</translation>
    </message>
    <message>
      <source>２倍</source>
      <translation>2x</translation>
    </message>
    <message>
      <source>４倍</source>
      <translation>4x</translation>
    </message>
    <message>
      <source>８倍</source>
      <translation>8x</translation>
    </message>
    <message>
      <source>元に戻す</source>
      <translation>Undo</translation>
    </message>
    <message>
      <source>スポイト</source>
      <translation>Dropper</translation>
    </message>
    <message>
      <source>ペン</source>
      <translation>Pen</translation>
    </message>
    <message>
      <source>塗り潰し</source>
      <translation>Fill</translation>
    </message>
    <message>
      <source>パレット(&amp;P)</source>
      <translation>&amp;Palette</translation>
    </message>
    <message>
      <source>カスタム(&amp;C)...</source>
      <translation>&amp;Custom...</translation>
    </message>
    <message>
      <source>模様(&amp;S)</source>
      <translation>&amp;Style</translation>
    </message>
    <message>
      <source>ビットマップ(&amp;B)...</source>
      <translation>&amp;Bitmap...</translation>
    </message>
    <message>
      <source>ビットマップを読み込めません。
</source>
      <translation>Cannot read the bitmap.
</translation>
    </message>
  </context>
  <context>
    <name>TfrmAbout</name>
    <message>
      <source>このプログラムは ru/REZ を使用して作成されています</source>
      <translation>This program was made with ru/REZ</translation>
    </message>
    <message>
      <source>バージョン情報</source>
      <translation>About</translation>
    </message>
    <message>
      <source>ヘルプファイル ox.html が見つかりません。</source>
      <translation>The help file ox.html was not found.</translation>
    </message>
    <message>
      <source>ヘルプを表示するブラウザを起動できません。
</source>
      <translation>Cannot start a browser to show the help.
</translation>
    </message>
  </context>
  <context>
    <name>TfrmColor</name>
    <message>
      <source>線色(&amp;C)</source>
      <translation>Line &amp;color</translation>
    </message>
    <message>
      <source>線幅(&amp;W)</source>
      <translation>Line &amp;width</translation>
    </message>
    <message>
      <source>単位 (0.1mm)</source>
      <translation>Unit (0.1 mm)</translation>
    </message>
    <message>
      <source>キャンセル</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>色と線幅</source>
      <translation>Color and Width</translation>
    </message>
    <message>
      <source>色</source>
      <translation>Color</translation>
    </message>
    <message>
      <source>'%1' は有効な整数値ではありません。</source>
      <translation>'%1' is not a valid integer.</translation>
    </message>
  </context>
  <context>
    <name>TfrmCopyTo</name>
    <message>
      <source>コピーしています...</source>
      <translation>Copying...</translation>
    </message>
    <message>
      <source>コピーする図形が選択されていません。</source>
      <translation>Nothing is selected to copy.</translation>
    </message>
    <message>
      <source>選択した範囲は、この縮尺では図にできません。縮尺を大きくしてください。</source>
      <translation>The selected area cannot be drawn at this scale. Choose a larger scale.</translation>
    </message>
    <message>
      <source>イメージ(&amp;I)</source>
      <translation>&amp;Image</translation>
    </message>
    <message>
      <source>拡張メタファイル形式(&amp;M)</source>
      <translation>Enhanced &amp;metafile</translation>
    </message>
    <message>
      <source>ビットマップ形式(&amp;B)</source>
      <translation>&amp;Bitmap</translation>
    </message>
    <message>
      <source>縮尺(&amp;S)</source>
      <translation>&amp;Scale</translation>
    </message>
    <message>
      <source>縮尺 1/</source>
      <translation>Scale 1/</translation>
    </message>
    <message>
      <source>キャンセル</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>クリップボードにコピー</source>
      <translation>Copy to Clipboard</translation>
    </message>
    <message>
      <source>縮尺に 0 以下を指定することはできません。</source>
      <translation>The scale must be greater than 0.</translation>
    </message>
  </context>
  <context>
    <name>TfrmFind</name>
    <message>
      <source>検索(&amp;S)</source>
      <translation>&amp;Search</translation>
    </message>
    <message>
      <source>前へ(&amp;P)</source>
      <translation>&amp;Previous</translation>
    </message>
    <message>
      <source>次へ(&amp;N)</source>
      <translation>&amp;Next</translation>
    </message>
    <message>
      <source>文字の検索</source>
      <translation>Find Text</translation>
    </message>
    <message>
      <source>「%1」を含む文字は見つかりませんでした。</source>
      <translation>No text containing “%1” was found.</translation>
    </message>
    <message>
      <source>%1 / %2 件</source>
      <translation>%1 of %2</translation>
    </message>
  </context>
  <context>
    <name>TfrmMain</name>
    <message>
      <source>JW_CAD 図面(*.jwc *.JWC *.jww *.JWW);;JW_CAD for DOS(*.jwc *.JWC);;JW_CAD for Windows(*.jww *.JWW);;拡張メタファイル(*.emf *.EMF)</source>
      <translation>JW_CAD drawings (*.jwc *.JWC *.jww *.JWW);;JW_CAD for DOS (*.jwc *.JWC);;JW_CAD for Windows (*.jww *.JWW);;Enhanced metafiles (*.emf *.EMF)</translation>
    </message>
    <message>
      <source>表示レイアの変更</source>
      <translation>Change the layers shown</translation>
    </message>
    <message>
      <source>ファイル(&amp;F)</source>
      <translation>&amp;File</translation>
    </message>
    <message>
      <source>開く(&amp;O)...</source>
      <translation>&amp;Open...</translation>
    </message>
    <message>
      <source>閉じる(&amp;C)</source>
      <translation>&amp;Close</translation>
    </message>
    <message>
      <source>名前を付けて保存(&amp;A)...</source>
      <translation>Save &amp;As...</translation>
    </message>
    <message>
      <source>印刷(&amp;P)...</source>
      <translation>&amp;Print...</translation>
    </message>
    <message>
      <source>レジストリ情報の削除(&amp;R)</source>
      <translation>&amp;Remove Registry Information</translation>
    </message>
    <message>
      <source>終了(&amp;X)</source>
      <translation>E&amp;xit</translation>
    </message>
    <message>
      <source>編集(&amp;E)</source>
      <translation>&amp;Edit</translation>
    </message>
    <message>
      <source>範囲選択(&amp;S)</source>
      <translation>&amp;Select Area</translation>
    </message>
    <message>
      <source>コピー(&amp;C)...</source>
      <translation>&amp;Copy...</translation>
    </message>
    <message>
      <source>文字の検索(&amp;F)...</source>
      <translation>&amp;Find Text...</translation>
    </message>
    <message>
      <source>距離の測定(&amp;M)</source>
      <translation>&amp;Measure Distance</translation>
    </message>
    <message>
      <source>表示(&amp;V)</source>
      <translation>&amp;View</translation>
    </message>
    <message>
      <source>JWC編集画面(&amp;E)</source>
      <translation>JWC &amp;Editing View</translation>
    </message>
    <message>
      <source>ペイント編集画面(&amp;P)</source>
      <translation>&amp;Paint Editing View</translation>
    </message>
    <message>
      <source>拡大(&amp;I)	+</source>
      <translation>Zoom &amp;In	+</translation>
    </message>
    <message>
      <source>縮小(&amp;O)	-</source>
      <translation>Zoom &amp;Out	-</translation>
    </message>
    <message>
      <source>全体表示(&amp;W)	Home</source>
      <translation>&amp;Whole Drawing	Home</translation>
    </message>
    <message>
      <source>全画面表示(&amp;U)</source>
      <translation>F&amp;ull Screen</translation>
    </message>
    <message>
      <source>&amp;de/32 zir Iru の起動</source>
      <translation>Start &amp;de/32 zir Iru</translation>
    </message>
    <message>
      <source>&amp;JW_CAD の起動</source>
      <translation>Start &amp;JW_CAD</translation>
    </message>
    <message>
      <source>環境設定(&amp;S)...</source>
      <translation>&amp;Settings...</translation>
    </message>
    <message>
      <source>ヘルプ(&amp;H)</source>
      <translation>&amp;Help</translation>
    </message>
    <message>
      <source>ox ヘルプ(&amp;H)</source>
      <translation>ox &amp;Help</translation>
    </message>
    <message>
      <source>バージョン情報(&amp;A)...</source>
      <translation>&amp;About...</translation>
    </message>
    <message>
      <source>開く</source>
      <translation>Open</translation>
    </message>
    <message>
      <source>ファイルを開く</source>
      <translation>Open a file</translation>
    </message>
    <message>
      <source>保存</source>
      <translation>Save</translation>
    </message>
    <message>
      <source>ファイルに保存</source>
      <translation>Save to File</translation>
    </message>
    <message>
      <source>印刷</source>
      <translation>Print</translation>
    </message>
    <message>
      <source>コピー</source>
      <translation>Copy</translation>
    </message>
    <message>
      <source>クリップボードにコピー</source>
      <translation>Copy to Clipboard</translation>
    </message>
    <message>
      <source>ペイント</source>
      <translation>Paint</translation>
    </message>
    <message>
      <source>画面表示の切替え</source>
      <translation>Switch the view</translation>
    </message>
    <message>
      <source>範囲選択</source>
      <translation>Select Area</translation>
    </message>
    <message>
      <source>このファイルを開くことはできません</source>
      <translation>This file cannot be opened</translation>
    </message>
    <message>
      <source>ヘッダー</source>
      <translation>header</translation>
    </message>
    <message>
      <source>グループの縮尺</source>
      <translation>group scales</translation>
    </message>
    <message>
      <source>レイヤーの設定</source>
      <translation>layer settings</translation>
    </message>
    <message>
      <source>ヘッダーの A 行</source>
      <translation>header line A</translation>
    </message>
    <message>
      <source>ヘッダーの B 行</source>
      <translation>header line B</translation>
    </message>
    <message>
      <source>ヘッダーの C 行</source>
      <translation>header line C</translation>
    </message>
    <message>
      <source>線</source>
      <translation>lines</translation>
    </message>
    <message>
      <source>円・円弧</source>
      <translation>circles and arcs</translation>
    </message>
    <message>
      <source>文字</source>
      <translation>texts</translation>
    </message>
    <message>
      <source>点</source>
      <translation>points</translation>
    </message>
    <message>
      <source>データ</source>
      <translation>data</translation>
    </message>
    <message>
      <source>図面ファイル「%1」は壊れているため、開けません。
</source>
      <translation>The drawing “%1” is damaged and cannot be opened.
</translation>
    </message>
    <message>
      <source>ヘッダーの A 行 (%1 バイト目) の%2の数 (%3) が負の数です。</source>
      <translation>Header line A (byte %1) gives a negative number of %2 (%3).</translation>
    </message>
    <message>
      <source>ヘッダーの A 行 (%1 バイト目) は%2を %3 個 (%4) としていますが、ファイルは %5 バイトで、%2の部分の途中で終わっています (%6 バイトが必要、入るのは %7 個まで)。</source>
      <translation>Header line A (byte %1) gives %3 %2 (%4), but the file has %5 bytes and ends within the %2 (%6 bytes needed; room for %7 at most).</translation>
    </message>
    <message>
      <source>ヘッダーの C 行 (%1 バイト目) の文字バッファーの大きさ (%2 バイト) が範囲外です。</source>
      <translation>Header line C (byte %1) gives a text buffer size (%2 bytes) out of range.</translation>
    </message>
    <message>
      <source>ファイルは %1 バイトで、%2 (%3 バイト目から) の途中で終わっています。</source>
      <translation>The file has %1 bytes and ends within the %2 (from byte %3).</translation>
    </message>
    <message>
      <source> — ox</source>
      <translation> — ox</translation>
    </message>
    <message>
      <source>ファイル「%1」を開けませんでした。</source>
      <translation>Could not open the file “%1”.</translation>
    </message>
    <message>
      <source>ファイル「%1」が見つかりません。
最近使ったファイルの一覧から外しました。</source>
      <translation>The file “%1” was not found.
It has been removed from the recent files.</translation>
    </message>
    <message>
      <source>測定: 2 点をクリックしてください (Esc で終了)</source>
      <translation>Measure: click two points (Esc to stop)</translation>
    </message>
    <message>
      <source>距離 %1 mm  角度 %2°</source>
      <translation>Distance %1 mm  Angle %2°</translation>
    </message>
    <message>
      <source>ペイント編集画面に変換しています...</source>
      <translation>Converting to the paint editing view...</translation>
    </message>
    <message>
      <source>縮尺に 0 以下を指定することはできません。</source>
      <translation>The scale must be greater than 0.</translation>
    </message>
    <message>
      <source>選択した範囲は、この縮尺では図にできません。縮尺を大きくしてください。</source>
      <translation>The selected area cannot be drawn at this scale. Choose a larger scale.</translation>
    </message>
    <message>
      <source>選択した範囲を図にできませんでした。
</source>
      <translation>Could not draw the selected area.
</translation>
    </message>
    <message>
      <source>グループ</source>
      <translation>Group</translation>
    </message>
    <message>
      <source>レイヤ%1</source>
      <translation>Layer %1</translation>
    </message>
    <message>
      <source>全</source>
      <translation>All</translation>
    </message>
    <message>
      <source>&amp;Powered By ru/REZ...</source>
      <translation>&amp;Powered By ru/REZ...</translation>
    </message>
  </context>
  <context>
    <name>TfrmPrint</name>
    <message>
      <source>ox - EMF印刷</source>
      <translation>ox - EMF print</translation>
    </message>
    <message>
      <source>ox - BMP印刷</source>
      <translation>ox - BMP print</translation>
    </message>
    <message>
      <source>PDF ファイル (*.pdf)</source>
      <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
      <source>印刷(&amp;P)</source>
      <translation>&amp;Print</translation>
    </message>
    <message>
      <source>キャンセル</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>設定(&amp;T)...</source>
      <translation>Se&amp;tup...</translation>
    </message>
    <message>
      <source>水平位置(&amp;H)</source>
      <translation>&amp;Horizontal position</translation>
    </message>
    <message>
      <source>左端あわせ</source>
      <translation>Left</translation>
    </message>
    <message>
      <source>中央あわせ</source>
      <translation>Center</translation>
    </message>
    <message>
      <source>右端あわせ</source>
      <translation>Right</translation>
    </message>
    <message>
      <source>鉛直位置(&amp;V)</source>
      <translation>&amp;Vertical position</translation>
    </message>
    <message>
      <source>上端あわせ</source>
      <translation>Top</translation>
    </message>
    <message>
      <source>下端あわせ</source>
      <translation>Bottom</translation>
    </message>
    <message>
      <source>画像サイズ(&amp;S)</source>
      <translation>Picture &amp;size</translation>
    </message>
    <message>
      <source>原形のサイズ</source>
      <translation>Original size</translation>
    </message>
    <message>
      <source>倍率</source>
      <translation>Factor</translation>
    </message>
    <message>
      <source>幅</source>
      <translation>Width</translation>
    </message>
    <message>
      <source>高さ</source>
      <translation>Height</translation>
    </message>
    <message>
      <source>印刷</source>
      <translation>Print</translation>
    </message>
    <message>
      <source>印刷の準備をしています...</source>
      <translation>Preparing to print...</translation>
    </message>
    <message>
      <source>印刷する図形が選択されていません。</source>
      <translation>Nothing is selected to print.</translation>
    </message>
    <message>
      <source>選択した範囲は、この縮尺では図にできません。縮尺を大きくしてください。</source>
      <translation>The selected area cannot be drawn at this scale. Choose a larger scale.</translation>
    </message>
    <message>
      <source>'%1' は正しい浮動小数点数ではありません。</source>
      <translation>'%1' is not a valid number.</translation>
    </message>
    <message>
      <source>%1 に書き込めません。</source>
      <translation>Cannot write to %1.</translation>
    </message>
    <message>
      <source>印刷できませんでした。</source>
      <translation>Could not print.</translation>
    </message>
    <message>
      <source>PDF ファイルに印刷</source>
      <translation>Print to PDF File</translation>
    </message>
  </context>
  <context>
    <name>TfrmSaveAs</name>
    <message>
      <source>ファイル「%1」に保存できませんでした。</source>
      <translation>Could not save to the file “%1”.</translation>
    </message>
    <message>
      <source>縮尺に 0 以下を指定することはできません。</source>
      <translation>The scale must be greater than 0.</translation>
    </message>
    <message>
      <source>選択した範囲は、この縮尺では図にできません。縮尺を大きくしてください。</source>
      <translation>The selected area cannot be drawn at this scale. Choose a larger scale.</translation>
    </message>
    <message>
      <source> は既に存在します。
上書きしますか?</source>
      <translation> already exists.
Do you want to replace it?</translation>
    </message>
    <message>
      <source>拡張メタファイル(&amp;EMF)</source>
      <translation>Enhanced metafile (&amp;EMF)</translation>
    </message>
    <message>
      <source>拡張メタファイル(*.emf)|*.emf</source>
      <translation>Enhanced metafile (*.emf)|*.emf</translation>
    </message>
    <message>
      <source>Windowsメタファイル(&amp;WMF)</source>
      <translation>Windows metafile (&amp;WMF)</translation>
    </message>
    <message>
      <source>ウィンドウズメタファイル(*.wmf)|*.wmf</source>
      <translation>Windows metafile (*.wmf)|*.wmf</translation>
    </message>
    <message>
      <source>ビットマップファイル(&amp;BMP)</source>
      <translation>Bitmap file (&amp;BMP)</translation>
    </message>
    <message>
      <source>ビットマップファイル(*.bmp)|*.bmp</source>
      <translation>Bitmap file (*.bmp)|*.bmp</translation>
    </message>
    <message>
      <source>JPEGファイル(&amp;JPG)</source>
      <translation>JPEG file (&amp;JPG)</translation>
    </message>
    <message>
      <source>JPEGファイル(*.jpg)|*.jpg</source>
      <translation>JPEG file (*.jpg)|*.jpg</translation>
    </message>
    <message>
      <source>PDFファイル(&amp;PDF)</source>
      <translation>PDF file (&amp;PDF)</translation>
    </message>
    <message>
      <source>PDFファイル(*.pdf)|*.pdf</source>
      <translation>PDF file (*.pdf)|*.pdf</translation>
    </message>
    <message>
      <source>SVGファイル(S&amp;VG)</source>
      <translation>SVG file (S&amp;VG)</translation>
    </message>
    <message>
      <source>SVGファイル(*.svg)|*.svg</source>
      <translation>SVG file (*.svg)|*.svg</translation>
    </message>
    <message>
      <source>ファイル形式(&amp;T)</source>
      <translation>File &amp;type</translation>
    </message>
    <message>
      <source>ファイル名(&amp;N)</source>
      <translation>File &amp;name</translation>
    </message>
    <message>
      <source>参照</source>
      <translation>Browse</translation>
    </message>
    <message>
      <source>縮尺(&amp;S)</source>
      <translation>&amp;Scale</translation>
    </message>
    <message>
      <source>縮尺 1/</source>
      <translation>Scale 1/</translation>
    </message>
    <message>
      <source>キャンセル</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>ファイルに保存</source>
      <translation>Save to File</translation>
    </message>
    <message>
      <source>名前を付けて保存</source>
      <translation>Save As</translation>
    </message>
    <message>
      <source>ファイル名が不正です。</source>
      <translation>The file name is not valid.</translation>
    </message>
    <message>
      <source>保存しています...</source>
      <translation>Saving...</translation>
    </message>
    <message>
      <source>保存する図形が選択されていません。</source>
      <translation>Nothing is selected to save.</translation>
    </message>
    <message>
      <source>PNGファイル(*.png)|*.png|ビットマップファイル(*.bmp)|*.bmp|JPEGファイル(*.jpg)|*.jpg</source>
      <translation>PNG file (*.png)|*.png|Bitmap file (*.bmp)|*.bmp|JPEG file (*.jpg)|*.jpg</translation>
    </message>
  </context>
  <context>
    <name>TfrmSetting</name>
    <message>
      <source>実線</source>
      <translation>Solid</translation>
    </message>
    <message>
      <source>破線</source>
      <translation>Dashed</translation>
    </message>
    <message>
      <source>一点鎖線</source>
      <translation>Chain</translation>
    </message>
    <message>
      <source>二点鎖線</source>
      <translation>Double chain</translation>
    </message>
    <message>
      <source>補助線</source>
      <translation>Auxiliary</translation>
    </message>
    <message>
      <source>色(&amp;C)</source>
      <translation>&amp;Colors</translation>
    </message>
    <message>
      <source>背景色</source>
      <translation>Background</translation>
    </message>
    <message>
      <source>ツールバー(&amp;T)</source>
      <translation>&amp;Tool bar</translation>
    </message>
    <message>
      <source>ツールバーの表示(&amp;V)</source>
      <translation>Show the tool bar (&amp;V)</translation>
    </message>
    <message>
      <source>ボタン名の表示(&amp;C)</source>
      <translation>Show button &amp;captions</translation>
    </message>
    <message>
      <source>線色(&amp;C)</source>
      <translation>Line &amp;color</translation>
    </message>
    <message>
      <source>線種が実線以外の場合</source>
      <translation>For line types other than solid</translation>
    </message>
    <message>
      <source>線幅は 0 (細線)となります。</source>
      <translation>the width is 0 (thin line).</translation>
    </message>
    <message>
      <source>線種(&amp;T)</source>
      <translation>Line &amp;type</translation>
    </message>
    <message>
      <source>文字サイズは元図に依存</source>
      <translation>Text size follows the drawing</translation>
    </message>
    <message>
      <source>フォント(&amp;F)</source>
      <translation>&amp;Fonts</translation>
    </message>
    <message>
      <source>&amp;JPEGファイル</source>
      <translation>&amp;JPEG file</translation>
    </message>
    <message>
      <source>圧縮クオリティ(&amp;C)</source>
      <translation>&amp;Compression quality</translation>
    </message>
    <message>
      <source>画面</source>
      <translation>Screen</translation>
    </message>
    <message>
      <source>線の変換</source>
      <translation>Lines</translation>
    </message>
    <message>
      <source>文字の変換</source>
      <translation>Texts</translation>
    </message>
    <message>
      <source>画像変換</source>
      <translation>Pictures</translation>
    </message>
    <message>
      <source>キャンセル</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>環境設定</source>
      <translation>Settings</translation>
    </message>
  </context>
  <context>
    <name>TfrmToPaint</name>
    <message>
      <source>縮尺の数が大きすぎます。1 から 2147483647 までの数を指定してください。</source>
      <translation>The scale is too large. Give a number from 1 to 2147483647.</translation>
    </message>
    <message>
      <source>縮尺に 0 以下を指定することはできません。</source>
      <translation>The scale must be greater than 0.</translation>
    </message>
    <message>
      <source>縮尺(&amp;S)</source>
      <translation>&amp;Scale</translation>
    </message>
    <message>
      <source>縮尺 1/</source>
      <translation>Scale 1/</translation>
    </message>
    <message>
      <source>キャンセル</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>ペイント編集</source>
      <translation>Paint Editing</translation>
    </message>
    <message>
      <source>印刷</source>
      <translation>Print</translation>
    </message>
  </context>
  <context>
    <name>TfrmType</name>
    <message>
      <source>キャンセル</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>線種</source>
      <translation>Line Type</translation>
    </message>
  </context>
  <context>
    <name>kernel</name>
    <message>
      <source>do/32が正常にセットアップされていません。</source>
      <translation>do/32 is not set up correctly.</translation>
    </message>
    <message>
      <source>補助ファイルのパスを獲得することができませんでした</source>
      <translation>The path of its support files could not be found.</translation>
    </message>
    <message>
      <source>処理は中断します</source>
      <translation>The operation is stopped.</translation>
    </message>
    <message>
      <source>do/32が正常にセットアップされていません。
補助ファイルのパスを獲得することができませんでした

処理は中断します</source>
      <translation>do/32 is not set up correctly.
The path of its support files could not be found.

The operation is stopped.</translation>
    </message>
    <message>
      <source>DXFファイルが図面に見合わない大きさになるため、書き出しを中断しました（図形が壊れていませんか）。</source>
      <translation>The DXF file would grow far beyond the drawing's size, so writing it was stopped (is the drawing damaged?).</translation>
    </message>
    <message>
      <source>ローカルディスク以外のファイルは開けません。</source>
      <translation>Only files on a local disk can be opened.</translation>
    </message>
    <message>
      <source>プログラムを起動できませんでした。</source>
      <translation>The program could not be started.</translation>
    </message>
    <message>
      <source>このプログラムは ru/REZを使用し作成されています。
このプログラムについての質問などはプログラム作成者または配布者に連絡してください。</source>
      <translation>This program was made with ru/REZ.
For questions about this program, contact its author or distributor.</translation>
    </message>
    <message>
      <source>ox 図面表示・変換カーネル kdvcl1</source>
      <translation>ox drawing viewer and converter kernel kdvcl1</translation>
    </message>
    <message>
      <source>テキストバッファがオーバーしています。保存できません。</source>
      <translation>The text buffer is full. The file cannot be saved.</translation>
    </message>
    <message>
      <source>保存するファイルが作成出来ません</source>
      <translation>The file to save cannot be created.</translation>
    </message>
    <message>
      <source>保存</source>
      <translation>Save</translation>
    </message>
    <message>
      <source>ﾒﾓﾘ割当失敗!!</source>
      <translation>Memory allocation failed!!</translation>
    </message>
  </context>
</TS>
