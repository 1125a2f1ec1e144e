//! `kestrix-expand [OPTIONS] PATH...`: what `#[derive(Error)]` generates for
//! the items of Rust source files, or the diagnostic it reports, without
//! compiling them. This side owns the process (arguments, files, rustfmt,
//! output); the C++ side (`tool.h`) finds, parses and expands the items of
//! one text at a time.

mod engine;
mod inputs;
mod json;
mod rustfmt;
mod terminal;

use std::ffi::OsString;
use std::io::{self, Write};
use std::process;

use engine::{Counts, Kind, Mode, Piece, BAD_INPUT};
use inputs::Input;
use terminal::Stream;

const USAGE: &str = "usage: kestrix-expand [--check | --parse-only] [--no-rustfmt]\n\
    \x20                     [--message-format=human|json] [--color=auto|always|never]\n\
    \x20                     [--stable] [--manifest-path=Cargo.toml] PATH...\n\
    \x20      (a PATH may be a folder, walked for .rs files; - is standard input)\n";

const HELP: &str = "\
Shows what #[derive(Error)] generates for every item of the Rust source
files that derives it, or the diagnostic it reports, without compiling.

  --check                print only the diagnostics of rejected items
  --parse-only           parse every struct, enum and union, whatever it
                         derives, and report those that do not parse
  --no-rustfmt           lay generated code out without rustfmt
  --message-format=json  diagnostics as rustc's JSON objects on stdout, one
                         a line, and no generated code
  --color=WHEN           auto (a terminal, unless NO_COLOR is set), always,
                         never
  --stable               the code stable and beta compilers get: no provide
                         methods (shown by default as nightly gets them; an
                         item with a backtrace says which in its header)
  --manifest-path=FILE   name kestrix as the package of that Cargo.toml does
                         (a renamed dependency), as the derive reads it

Items inside a macro call that do not parse are macro input, not Rust: they
are counted as unread, not rejected. --check and --parse-only end with a
summary line on stderr.

Exit status: 0 when every item is accepted, 1 when some item is rejected,
2 when a file cannot be read or lexed, or on a usage error.
";

#[derive(Clone, Copy, PartialEq, Eq)]
enum Colour {
    Auto,
    Always,
    Never,
}

struct Options {
    mode: Mode,
    rustfmt: bool,
    json: bool,
    colour: Colour,
    paths: Vec<OsString>,
    stable: bool,
    manifest: Option<std::path::PathBuf>,
}

fn main() {
    let args: Vec<OsString> = std::env::args_os().skip(1).collect();
    let options = match parse_args(args) {
        Ok(Some(options)) => options,
        Ok(None) => {
            print!("{USAGE}{HELP}");
            return;
        }
        Err(message) => {
            eprint!("error: {message}\n{USAGE}");
            process::exit(BAD_INPUT);
        }
    };
    // The manifest's folder; `Cargo.toml` alone is in this one.
    let package = options
        .manifest
        .as_ref()
        .map(|manifest| match manifest.parent() {
            Some(dir) if !dir.as_os_str().is_empty() => dir,
            _ => std::path::Path::new("."),
        });
    engine::set_runtime(package, !options.stable);
    process::exit(run(&options));
}

/// The options, None for `--help`, or what is wrong with the command line.
fn parse_args(args: Vec<OsString>) -> Result<Option<Options>, String> {
    let mut options = Options {
        mode: Mode::Expand,
        rustfmt: true,
        json: false,
        colour: Colour::Auto,
        paths: Vec::new(),
        stable: false,
        manifest: None,
    };
    let mut args = args.into_iter();
    let mut options_done = false;
    while let Some(arg) = args.next() {
        let text = match arg.to_str() {
            Some(text) if !options_done && text.starts_with('-') && text != "-" => text.to_string(),
            _ => {
                options.paths.push(arg);
                continue;
            }
        };
        // `--name=value` or `--name value` for the options that take one.
        let (name, inline) = match text.split_once('=') {
            Some((name, value)) => (name, Some(value.to_string())),
            None => (text.as_str(), None),
        };
        let takes_value = matches!(name, "--message-format" | "--color" | "--manifest-path");
        let value = match inline {
            Some(_) if !takes_value => return Err(format!("unknown option `{text}`")),
            Some(value) => value,
            None if takes_value => args
                .next()
                .and_then(|v| v.into_string().ok())
                .ok_or_else(|| format!("`{name}` needs a value"))?,
            None => String::new(),
        };
        match name {
            "--" => options_done = true,
            "--check" => options.mode = Mode::Check,
            "--parse-only" => options.mode = Mode::ParseOnly,
            "--no-rustfmt" => options.rustfmt = false,
            "--stable" => options.stable = true,
            "--manifest-path" => {
                let manifest = std::path::PathBuf::from(&value);
                if !manifest.is_file() {
                    return Err(format!("no manifest at `{value}`"));
                }
                options.manifest = Some(manifest);
            }
            "-h" | "--help" => return Ok(None),
            "--message-format" => {
                options.json = match value.as_str() {
                    "human" => false,
                    "json" => true,
                    other => return Err(format!("unknown message format `{other}`")),
                }
            }
            "--color" => {
                options.colour = match value.as_str() {
                    "auto" => Colour::Auto,
                    "always" => Colour::Always,
                    "never" => Colour::Never,
                    other => return Err(format!("unknown colour choice `{other}`")),
                }
            }
            _ => return Err(format!("unknown option `{text}`")),
        }
    }
    if options.paths.is_empty() {
        return Err("no input files".to_string());
    }
    Ok(Some(options))
}

/// Whether text for `stream` is coloured.
fn colours(choice: Colour, stream: Stream) -> bool {
    match choice {
        Colour::Never => false,
        Colour::Always => {
            // Still asks, which turns escape codes on in a Windows console.
            let _ = terminal::shows_colour(stream);
            true
        }
        Colour::Auto => {
            let no_color = std::env::var_os("NO_COLOR").map_or(false, |v| !v.is_empty());
            !no_color && terminal::shows_colour(stream)
        }
    }
}

/// Where the output goes and how it looks.
struct Out {
    stdout: io::Stdout,
    stderr: io::Stderr,
    /// Diagnostics in stdout and error lines in stderr are coloured.
    colour_stdout: bool,
    colour_stderr: bool,
}

impl Out {
    fn print(&self, text: &str) {
        write_or_exit(&mut self.stdout.lock(), text);
    }

    /// `error: MESSAGE` on stderr.
    fn error(&self, message: &str) {
        let line = if self.colour_stderr {
            format!("\x1b[1m\x1b[38;5;9merror\x1b[0m: {message}\n")
        } else {
            format!("error: {message}\n")
        };
        write_or_exit(&mut self.stderr.lock(), &line);
    }
}

/// Writes all of `text`; output that can no longer be written ends the
/// run (quietly when its reader has gone, as `head` does).
fn write_or_exit(stream: &mut dyn Write, text: &str) {
    if let Err(e) = stream
        .write_all(text.as_bytes())
        .and_then(|_| stream.flush())
    {
        if e.kind() != io::ErrorKind::BrokenPipe {
            let _ = writeln!(io::stderr(), "error: cannot write output: {e}");
        }
        process::exit(BAD_INPUT);
    }
}

/// Processes every input; returns the exit status, the worst of them.
fn run(options: &Options) -> i32 {
    let (inputs, folders) = inputs::inputs(&options.paths);
    // Output of several files, or of a folder's, names each file.
    let several = folders || inputs.len() > 1;
    let out = Out {
        stdout: io::stdout(),
        stderr: io::stderr(),
        colour_stdout: !options.json && colours(options.colour, Stream::Stdout),
        colour_stderr: colours(options.colour, Stream::Stderr),
    };
    let mut counts = Counts::default();
    let mut worst = engine::ACCEPTED;
    for input in &inputs {
        let status = process_input(input, several, options, &out, &mut counts);
        worst = worst.max(status);
    }
    if options.mode != Mode::Expand {
        write_or_exit(
            &mut out.stderr.lock(),
            &summary(options.mode, inputs.len(), &counts),
        );
    }
    worst
}

fn process_input(
    input: &Input,
    several: bool,
    options: &Options,
    out: &Out,
    counts: &mut Counts,
) -> i32 {
    let shown = input.shown();
    let source = match inputs::read_source(input) {
        Ok(source) => source,
        Err(message) => {
            out.error(&message);
            return BAD_INPUT;
        }
    };
    let (status, mut pieces) =
        engine::expand_source(&shown, &source, options.mode, out.colour_stdout, counts);
    if options.json {
        for piece in &pieces {
            match piece.kind {
                Kind::Diagnostic => out.print(&json::diagnostic(&shown, "error", piece)),
                Kind::Note => out.print(&json::diagnostic(&shown, "note", piece)),
                Kind::BadInput => out.error(&bad_input(&shown, piece)),
                Kind::Header | Kind::Code => {}
            }
        }
        return status;
    }
    if options.mode == Mode::Expand && options.rustfmt {
        rustfmt::format_code(&mut pieces);
    }
    let mut text = String::new();
    if options.mode == Mode::Expand && several && pieces.iter().any(|p| p.kind != Kind::BadInput) {
        text.push_str(&format!("// ==== {shown} ====\n"));
    }
    for piece in &pieces {
        match piece.kind {
            Kind::BadInput => {}
            Kind::Code => {
                text.push_str(&piece.text);
                text.push('\n');
            }
            Kind::Header | Kind::Diagnostic | Kind::Note => text.push_str(&piece.text),
        }
    }
    out.print(&text);
    for piece in pieces.iter().filter(|p| p.kind == Kind::BadInput) {
        out.error(&bad_input(&shown, piece));
    }
    status
}

/// `FILE:LINE:COL: message`, or `FILE: message` without a place.
fn bad_input(shown: &str, piece: &Piece) -> String {
    let r = &piece.range;
    if r.line_start == 0 {
        format!("{shown}: {}", piece.message)
    } else {
        format!(
            "{shown}:{}:{}: {}",
            r.line_start, r.column_start, piece.message
        )
    }
}

/// The line that ends `--check` and `--parse-only`, so that a log shows what
/// was covered.
fn summary(mode: Mode, files: usize, counts: &Counts) -> String {
    let plural =
        |n: usize, one: &str, many: &str| format!("{n} {}", if n == 1 { one } else { many });
    let good = if mode == Mode::Check {
        "accepted"
    } else {
        "parsed"
    };
    format!(
        "kestrix-expand: {}, {} {good}, {} rejected, {} left unread inside macro calls\n",
        plural(files, "file", "files"),
        plural(counts.parsed as usize, "item", "items"),
        counts.rejected,
        counts.unread
    )
}
