//! Diagnostics as rustc's JSON diagnostic objects, one a line.

use std::fmt::Write;

use crate::engine::Piece;

/// `piece` (a diagnostic or note at `level`) of the file shown as `file`,
/// as one line of JSON.
pub fn diagnostic(file: &str, level: &str, piece: &Piece) -> String {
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
         \"column_start\":{},\"column_end\":{},\"is_primary\":true,\"text\":[],\
         \"label\":null,\"suggested_replacement\":null,\"suggestion_applicability\":null,\
         \"expansion\":null}}],\"children\":[],\"rendered\":",
        r.byte_start, r.byte_end, r.line_start, r.line_end, r.column_start, r.column_end
    );
    string(&mut out, &piece.text);
    out.push_str("}\n");
    out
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
    #[test]
    fn strings_escape_what_json_requires_and_nothing_else() {
        let mut out = String::new();
        super::string(&mut out, "a\"b\\c\nd\te\r\u{1}\u{1f}é→ 😀/");
        assert_eq!(out, "\"a\\\"b\\\\c\\nd\\te\\r\\u0001\\u001fé→ 😀/\"");
    }
}
