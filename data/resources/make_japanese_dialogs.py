"""Writes ZDHKRJPN.rc, the Japanese DialogLibrary: every dialog template of
ZDHKRLOC.rc (the English one, which is also the library for any language
without its own) under the same id and with the same layout, its title and
control texts in Japanese, and the same pictures. A text is translated by
the StringLibrary's Japanese string of the English string that reads the
same, else by the table below; a text neither knows stays English (the
plug-in sets most control texts from the StringLibrary at run time anyway).
Run it in this folder after changing ZDHKRLOC.rc or ZDHKSLOC.rc."""
import re

import dialog_codec

# Texts of the templates that no string of the StringLibrary gives.
EXTRA = {
    'Setup': 'セットアップ', 'Job Options': 'ジョブオプション', 'Colour': 'カラー', 'Device Options': 'デバイスオプション',
    'Spool Check': 'スプールチェック', 'Option Conflict': '設定の競合', 'Manual Duplex': '手動両面印刷',
    'Save Settings': '設定の保存', 'Job Details': 'ジョブの詳細', 'Layout Options': 'レイアウトオプション',
    'Custom Poster Grid': 'ポスターの分割', 'Paper Feed Options': '給紙オプション', 'User Papers': 'ユーザー用紙',
    'Custom Paper Size': 'ユーザー定義サイズ', 'Pages per Sheet': '割り付けの指定', 'Watermark': '透かし',
    'Edit Watermark': '透かしの編集', 'Advanced Options': '詳細設定', 'Font Substitution': 'フォント置換',
    'About': 'バージョン情報', 'Overlay': 'オーバーレイ', 'Define Overlays': 'オーバーレイの登録',
    'OK': 'OK', 'Cancel': 'キャンセル', 'Help': 'ヘルプ', 'Close': '閉じる', 'Default': '標準に戻す',
    'Delete': '削除', 'Save...': '保存...', 'Add': '追加', 'Remove': '除く', 'Change': '変更',
    'Option trays:': '増設トレイ:', 'Optional Tray': '増設トレイ', 'High-Capacity Feeder': '大容量給紙ユニット',
    'Hard Disk': 'ハードディスク', 'Job Spooling': 'ジョブスプール', 'Finisher': 'フィニッシャー',
    'Duplex Unit': '両面ユニット', 'Options reported by the printer:': 'プリンターから取得したオプション:',
    'Read Options': 'オプション取得', 'Spool Check...': 'スプールチェック...', 'Font Substitution...': 'フォント置換...',
    'About...': 'バージョン情報...',
    'Documents you print': '印刷する文書', 'General documents': '一般文書',
    'DTP and graphics documents': 'DTP・グラフィック文書',
    'Warn when the computer is short of resources': 'リソースが不足しているときに警告する',
    'This computer now': 'このコンピューターの現在の状態', 'Free disk space for spooling:': 'スプール用ディスクの空き:',
    'Free physical memory:': '物理メモリの空き:', 'Free page file:': 'ページファイルの空き:',
    'All Defaults': 'すべて標準に戻す', 'Include the paper settings': '用紙の設定を含める', 'Job name': 'ジョブ名',
    'Job name:': 'ジョブ名:', 'PIN': '暗証番号', 'PIN (4 digits):': '暗証番号(4桁):',
    'Add Same-Name Fonts': '同名フォントを追加', 'Advanced...': '詳細設定...', 'Black ink': '黒トナー',
    'Mixed black': '混色の黒', 'Check the paper size': '用紙サイズを確認',
    'Choose the tray by the paper size': '用紙サイズでトレイを選ぶ', 'Compressed images': '画像を圧縮',
    'Detail:': '詳細:', 'First Page': '最初のページ', 'Installed Options': '装着オプション',
    'Landscape order:': '横の順序:', 'Portrait order:': '縦の順序:', 'MB': 'MB', 'Moved by': '移動量',
    'Overprint black text': '黒文字の重ね印刷', 'Paper Feed': '給紙', 'Paper Feed Options...': '給紙オプション...',
    'Saved Settings:': '保存設定:', 'Scaling': '拡大縮小', 'Secure, kept': '機密(保存)', 'Service setting': 'サービス設定',
    'Toner saving:': 'トナー節約:', 'Colour...': '色...', 'Custom Grid...': '任意の分割...',
    'Name:': '名前:', 'Width:': '幅:', 'Length:': '長さ:', 'Unit': '単位', 'mm': 'mm', 'inch': 'インチ',
}

LANG_BLOCK = re.compile(r'^STRINGTABLE LANG (\d+) \{[^\n]*\n(.*?)^\}', re.S | re.M)
ENTRY = re.compile(r'^\s+(\d+)\s+"((?:[^"\\]|\\.)*)"', re.M)


def string_tables(text):
    tables = {}
    for m in LANG_BLOCK.finditer(text):
        table = tables.setdefault(int(m.group(1)), {})
        for e in ENTRY.finditer(m.group(2)):
            table.setdefault(int(e.group(1)), e.group(2))
    return tables


def translation(strings):
    english, japanese = strings.get(1033, {}), strings.get(1041, {})
    out = {}
    for ident, text in english.items():
        if ident in japanese and text not in out:
            out[text] = japanese[ident]
    out.update(EXTRA)
    return out


def main():
    dialogs = open('ZDHKRLOC.rc', encoding='utf-8').read()
    words = translation(string_tables(open('ZDHKSLOC.rc', encoding='utf-8').read()))
    untranslated = set()

    def japanese(text):
        if not isinstance(text, str) or not text.strip():
            return text
        if text in words:
            return words[text]
        untranslated.add(text)
        return text

    out = ['// DialogLibrary of the ZDHK driver in Japanese (the "JPN" variant of',
           '// "ZDHKR%s.DLL"): the templates of ZDHKRLOC.rc under the same ids with',
           '// their texts in Japanese, and the same pictures. Written by',
           '// make_japanese_dialogs.py; do not edit by hand.', '']
    for ident, _, comment, data in dialog_codec.blocks(dialogs):
        t = dialog_codec.decode(data)
        t['title'] = japanese(t['title'])
        for item in t['items']:
            item['title'] = japanese(item['title'])
        out.append(dialog_codec.hex_block(ident, '// ' + t['title'] if t['title'] else '', dialog_codec.encode(t)))
    out.append('')
    out += [line for line in dialogs.splitlines() if line.startswith('RT_BITMAP ')]
    open('ZDHKRJPN.rc', 'w', encoding='utf-8', newline='\n').write('\n'.join(out) + '\n')
    for text in sorted(untranslated):
        print('left in English:', text)


if __name__ == '__main__':
    main()
