//! Diagnostics as rustc's JSON diagnostic objects, one a line.

use std::fmt::Write;

use crate::engine::{Piece, Range};

/// `piece` (a diagnostic or note at `level`) of `source`, the text of the
/// file shown as `file`, as one line of JSON.
pub fn diagnostic(file: &str, source: &str, level: &str, piece: &Piece) -> String {
    let r = &piece.range;
    let mut out = String::from("{\"$message_type\":\"diagnostic\",\"message\":");
    string(&mut out, &piece.message);
    out.push_str(",\"code\":null,\"level\":");
    string(&mut out, level);
    out.push_str(",\"spans\":[{\"file_name\":");
    string(&mut out, file);
    // Writing to a String cannot fail.
    let _ = write!(
        out,
        ",\"byte_start\":{},\"byte_end\":{},\"line_start\":{},\"line_end\":{},\
         \"column_start\":{},\"column_end\":{},\"is_primary\":true,\"text\":[",
        r.byte_start, r.byte_end, r.line_start, r.line_end, r.column_start, r.column_end
    );
    for (i, (line, start, end)) in span_lines(source, r).into_iter().enumerate() {
        if i > 0 {
            out.push(',');
        }
        out.push_str("{\"text\":");
        string(&mut out, line);
        let _ = write!(
            out,
            ",\"highlight_start\":{start},\"highlight_end\":{end}}}"
        );
    }
    out.push_str(
        "],\"label\":null,\"suggested_replacement\":null,\"suggestion_applicability\":null,\
         \"expansion\":null}],\"children\":[],\"rendered\":",
    );
    string(&mut out, &piece.text);
    out.push_str("}\n");
    out
}

/// Each source line the range touches, without its line break, with the
/// columns (characters from 1, the end exclusive) the range covers on it,
/// as rustc lists them.
fn span_lines<'a>(source: &'a str, r: &Range) -> Vec<(&'a str, u32, u32)> {
    // A byte order mark is no part of the first line.
    let text_start = if source.starts_with('\u{feff}') { 3 } else { 0 };
    let at = (r.byte_start as usize).clamp(text_start, source.len());
    if r.line_start == 0 || !source.is_char_boundary(at) {
        return Vec::new();
    }
    let line_begin = source[..at].rfind('\n').map_or(text_start, |i| i + 1);
    let count = r.line_end.saturating_sub(r.line_start) as usize + 1;
    let lines: Vec<&str> = source[line_begin..].split('\n').take(count).collect();
    let last = lines.len() - 1;
    lines
        .into_iter()
        .enumerate()
        .map(|(i, line)| {
            let line = line.strip_suffix('\r').unwrap_or(line);
            let start = if i == 0 { r.column_start } else { 1 };
            let end = if i == last {
                r.column_end
            } else {
                line.chars().count() as u32 + 1
            };
            (line, start, end)
        })
        .collect()
}

/// `s` as a JSON string: quotes, backslashes and control characters
/// escaped, everything else as it is (UTF-8).
fn string(out: &mut String, s: &str) {
    out.push('"');
    for c in s.chars() {
        match c {
            '"' => out.push_str("\\\""),
            '\\' => out.push_str("\\\\"),
            '\n' => out.push_str("\\n"),
            '\r' => out.push_str("\\r"),
            '\t' => out.push_str("\\t"),
            c if (c as u32) < 0x20 => {
                let _ = write!(out, "\\u{:04x}", c as u32);
            }
            c => out.push(c),
        }
    }
    out.push('"');
}

#[cfg(test)]
mod tests {
    use crate::engine::Range;

    #[test]
    fn a_span_lists_every_line_it_touches_with_its_columns() {
        // (what, source, byte range, lines and columns, expected lines)
        let bom_source = "\u{feff}struct é;\n";
        type Case<'a> = (
            &'a str,
            &'a str,
            (u32, u32),
            [u32; 4],
            &'a [(&'a str, u32, u32)],
        );
        let cases: &[Case] = &[
            (
                "one line, after characters of several bytes",
                "a\n/* é */ B, C\nz",
                (10, 12),
                [2, 9, 2, 11],
                &[("/* é */ B, C", 9, 11)],
            ),
            (
                "three lines: the middle one whole, CRLF endings dropped",
                "x\r\nab {\r\n  é\r\n} c\r\n",
                (6, 15),
                [2, 4, 4, 2],
                &[("ab {", 4, 5), ("  é", 1, 4), ("} c", 1, 2)],
            ),
            (
                "a byte order mark is not part of line 1",
                bom_source,
                (10, 12),
                [1, 8, 1, 9],
                &[("struct é;", 8, 9)],
            ),
            ("no place", "abc", (0, 0), [0, 0, 0, 0], &[]),
        ];
        for (what, source, (byte_start, byte_end), [ls, cs, le, ce], expected) in cases {
            let r = Range {
                byte_start: *byte_start,
                byte_end: *byte_end,
                line_start: *ls,
                column_start: *cs,
                line_end: *le,
                column_end: *ce,
            };
            assert_eq!(super::span_lines(source, &r), *expected, "{what}");
        }
    }

    #[test]
    fn strings_escape_what_json_requires_and_nothing_else() {
        let mut out = String::new();
        super::string(&mut out, "a\"b\\c\nd\te\r\u{1}\u{1f}é→ 😀/");
        assert_eq!(out, "\"a\\\"b\\\\c\\nd\\te\\r\\u0001\\u001fé→ 😀/\"");
    }
}
