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

use std::collections::VecDeque;
use std::ffi::OsString;
use std::io::{self, Write};
use std::process;
use std::time::Duration;

use crate::rustfmt::{Formatter, Laid, Ticket};
use engine::{Counts, Kind, Mode, Piece, BAD_INPUT};
use inputs::Input;
use terminal::Stream;

const USAGE: &str = "usage: kestrix-expand [--check | --parse-only] [--no-rustfmt]\n\
    \x20                     [--message-format=human|json] [--color=auto|always|never]\n\
    \x20                     [--stable] [--manifest-path=Cargo.toml] PATH...\n\
    \x20      (a PATH may be a folder, walked for .rs files; - is standard input)\n";

const VERSION: &str = concat!("kestrix-expand ", env!("CARGO_PKG_VERSION"), "\n");

const HELP: &str = "\
Shows what #[derive(Error)] generates for every item of the Rust source
files that derives it, or the diagnostic it reports, without compiling.

  --check                print only the diagnostics of rejected items
  --parse-only           parse every struct, enum and union, whatever it
                         derives, and report those that do not parse
  --no-rustfmt           lay generated code out without rustfmt
  --rustfmt-timeout=SECS stop a rustfmt run that takes longer (default 60)
  --message-format=json  diagnostics as rustc's JSON objects on stdout, one
                         a line, and no generated code
  --color=WHEN           auto (a terminal, unless NO_COLOR is set), always,
                         never
  --stable               the code stable and beta compilers get: no provide
                         methods (shown by default as nightly gets them; an
                         item with a backtrace says which in its header)
  --manifest-path=FILE   name kestrix as the package of that Cargo.toml does
                         (a renamed dependency), as the derive reads it
  -V, --version          print the version

Items inside a macro call that do not parse are macro input, not Rust: they
are counted as unread, not rejected. --check and --parse-only end with a
summary line on stderr, as does a run that finds no item deriving Error.

Exit status: 0 when every item is accepted, 1 when some item is rejected,
2 when a file cannot be read or lexed, when --check or --parse-only finds
no file, or on a usage error.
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
    /// How long one rustfmt run may take before it is stopped.
    rustfmt_timeout: Duration,
    json: bool,
    colour: Colour,
    paths: Vec<OsString>,
    stable: bool,
    manifest: Option<std::path::PathBuf>,
}

/// What the command line asks for.
enum Action {
    Run(Options),
    Help,
    Version,
}

fn main() {
    let args: Vec<OsString> = std::env::args_os().skip(1).collect();
    let options = match parse_args(args) {
        Ok(Action::Run(options)) => options,
        Ok(Action::Help) => {
            print!("{USAGE}{HELP}");
            return;
        }
        Ok(Action::Version) => {
            print!("{VERSION}");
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

/// What to do, or what is wrong with the command line.
fn parse_args(args: Vec<OsString>) -> Result<Action, String> {
    let mut options = Options {
        mode: Mode::Expand,
        rustfmt: true,
        rustfmt_timeout: Duration::from_secs(60),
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
        let takes_value = matches!(
            name,
            "--message-format" | "--color" | "--rustfmt-timeout" | "--manifest-path"
        );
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
            "-h" | "--help" => return Ok(Action::Help),
            "-V" | "--version" => return Ok(Action::Version),
            "--rustfmt-timeout" => {
                options.rustfmt_timeout = match value.parse::<f64>() {
                    Ok(secs) if secs > 0.0 && secs <= 1e9 => Duration::from_secs_f64(secs),
                    _ => return Err(format!("`--rustfmt-timeout` takes seconds, not `{value}`")),
                }
            }
            "--stable" => options.stable = true,
            "--manifest-path" => {
                let manifest = std::path::PathBuf::from(&value);
                if !manifest.is_file() {
                    return Err(format!("no manifest at `{value}`"));
                }
                options.manifest = Some(manifest);
            }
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
    Ok(Action::Run(options))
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
        self.tell("error", "9", message);
    }

    /// `warning: MESSAGE` on stderr.
    fn warning(&self, message: &str) {
        self.tell("warning", "11", message);
    }

    /// `LEVEL: MESSAGE` on stderr, the level bold in `colour` (rustc's).
    fn tell(&self, level: &str, colour: &str, message: &str) {
        let line = if self.colour_stderr {
            format!("\x1b[1m\x1b[38;5;{colour}m{level}\x1b[0m: {message}\n")
        } else {
            format!("{level}: {message}\n")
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

/// What a run covered, for its summary line.
#[derive(Default)]
struct Tally {
    items: Counts,
    /// Files read, whether or not they lex.
    files: usize,
    /// Inputs that could not be read: files, and folders not listed.
    unread_files: usize,
    unread_folders: usize,
    /// Files whose code rustfmt did not lay out because it was given up.
    abandoned: usize,
}

/// One input's output, held back while rustfmt lays its code out so that
/// everything keeps the inputs' order.
struct Pending {
    shown: String,
    /// Why the input could not be read; then there are no pieces.
    unread: Option<String>,
    /// The source text, kept for JSON's lines of a span.
    source: String,
    pieces: Vec<Piece>,
    ticket: Option<Ticket>,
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
    let mut formatter = if options.mode == Mode::Expand && options.rustfmt && !options.json {
        Some(Formatter::new(inputs.len(), options.rustfmt_timeout))
    } else {
        None
    };
    let mut tally = Tally::default();
    let mut worst = engine::ACCEPTED;
    let mut pending = VecDeque::new();
    for input in &inputs {
        let (status, file) = process_input(input, options, &out, &mut tally, formatter.as_mut());
        worst = worst.max(status);
        pending.push_back(file);
        // Print what is done, in order, without waiting for rustfmt.
        while let Some(file) = pending.front() {
            let laid = match (file.ticket, formatter.as_mut()) {
                (Some(ticket), Some(formatter)) => match formatter.try_take(ticket) {
                    Some(laid) => Some(laid),
                    None => break,
                },
                _ => None,
            };
            let file = pending.pop_front().expect("a front");
            print_file(file, laid, several, options, &out, &mut tally);
        }
    }
    for file in pending {
        let laid = match (file.ticket, formatter.as_mut()) {
            (Some(ticket), Some(formatter)) => Some(formatter.take(ticket)),
            _ => None,
        };
        print_file(file, laid, several, options, &out, &mut tally);
    }
    if let Some(why) = formatter.as_ref().and_then(Formatter::given_up) {
        if tally.abandoned > 0 {
            let files = plural(tally.abandoned, "file", "files");
            out.warning(&format!(
                "{why}; the generated code of {files} is shown in the built-in layout"
            ));
        }
    }
    let found = tally.items.parsed + tally.items.rejected + tally.items.unread > 0;
    if options.mode != Mode::Expand && tally.files == 0 && worst < BAD_INPUT {
        out.error("no .rs file found: nothing was checked");
        worst = BAD_INPUT;
    }
    if options.mode != Mode::Expand || !found {
        write_or_exit(&mut out.stderr.lock(), &summary(options.mode, &tally));
    }
    worst
}

/// Reads and expands one input, and sends its code to rustfmt.
fn process_input(
    input: &Input,
    options: &Options,
    out: &Out,
    tally: &mut Tally,
    formatter: Option<&mut Formatter>,
) -> (i32, Pending) {
    let shown = input.shown();
    let source = match inputs::read_source(input) {
        Ok(source) => source,
        Err(message) => {
            match input {
                Input::Unlisted(..) => tally.unread_folders += 1,
                _ => tally.unread_files += 1,
            }
            let file = Pending {
                shown,
                unread: Some(message),
                source: String::new(),
                pieces: Vec::new(),
                ticket: None,
            };
            return (BAD_INPUT, file);
        }
    };
    tally.files += 1;
    let (status, pieces) = engine::expand_source(
        &shown,
        &source,
        options.mode,
        out.colour_stdout,
        &mut tally.items,
    );
    let code: Vec<String> = pieces
        .iter()
        .filter(|p| p.kind == Kind::Code)
        .map(|p| p.text.clone())
        .collect();
    let ticket = formatter.and_then(|formatter| formatter.submit(code));
    let file = Pending {
        shown,
        unread: None,
        source: if options.json { source } else { String::new() },
        pieces,
        ticket,
    };
    (status, file)
}

/// Prints one input's output with its code as `laid` out, then its error
/// lines.
fn print_file(
    file: Pending,
    laid: Option<Laid>,
    several: bool,
    options: &Options,
    out: &Out,
    tally: &mut Tally,
) {
    let Pending {
        shown,
        unread,
        source,
        mut pieces,
        ..
    } = file;
    if let Some(message) = unread {
        out.error(&message);
        return;
    }
    if options.json {
        for piece in &pieces {
            match piece.kind {
                Kind::Diagnostic => out.print(&json::diagnostic(&shown, &source, "error", piece)),
                Kind::Note => out.print(&json::diagnostic(&shown, &source, "note", piece)),
                Kind::BadInput => out.error(&bad_input(&shown, piece)),
                Kind::Header | Kind::Code => {}
            }
        }
        return;
    }
    let mut rejected = false;
    match laid {
        Some(Laid::Formatted(texts)) => {
            let code = pieces.iter_mut().filter(|p| p.kind == Kind::Code);
            for (piece, text) in code.zip(texts) {
                piece.text = text;
            }
        }
        Some(Laid::Rejected) => rejected = true,
        Some(Laid::Abandoned) => tally.abandoned += 1,
        Some(Laid::Unchanged) | None => {}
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
    if rejected {
        out.warning(&format!(
            "{shown}: rustfmt rejects the generated code; it is shown in the built-in layout"
        ));
    }
    for piece in pieces.iter().filter(|p| p.kind == Kind::BadInput) {
        out.error(&bad_input(&shown, piece));
    }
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

/// `n` and the noun that goes with it.
fn plural(n: usize, one: &str, many: &str) -> String {
    format!("{n} {}", if n == 1 { one } else { many })
}

/// The line that ends `--check` and `--parse-only` (and a run that finds
/// nothing), so that a log shows what was covered.
fn summary(mode: Mode, tally: &Tally) -> String {
    let counts = &tally.items;
    let mut line = format!("kestrix-expand: {}, ", plural(tally.files, "file", "files"));
    if counts.parsed + counts.rejected + counts.unread == 0 {
        line.push_str(if mode == Mode::ParseOnly {
            "no struct, enum or union found"
        } else {
            "no item derives Error"
        });
    } else {
        let good = if mode == Mode::ParseOnly {
            "parsed"
        } else {
            "accepted"
        };
        line.push_str(&format!(
            "{} {good}, {} rejected, {} left unread inside macro calls",
            plural(counts.parsed as usize, "item", "items"),
            counts.rejected,
            counts.unread
        ));
    }
    let unread = match (tally.unread_files, tally.unread_folders) {
        (0, 0) => String::new(),
        (files, 0) => plural(files, "file", "files"),
        (0, folders) => plural(folders, "folder", "folders"),
        (files, folders) => format!(
            "{} and {}",
            plural(files, "file", "files"),
            plural(folders, "folder", "folders")
        ),
    };
    if !unread.is_empty() {
        line.push_str(&format!("; {unread} could not be read"));
    }
    line.push('\n');
    line
}
