//! Every attribute and shape of the derive, built and run with the oldest
//! supported compiler: the program fails when a Display text, a source
//! chain or a conversion is not what the hand-written implementation gives.

use kestrix::Error;
use std::error::Error as StdError;
use std::fmt::{Debug, Display};
use std::io;
use std::path::PathBuf;

#[derive(Error, Debug)]
#[error("unit failure")]
pub struct Unit;

#[derive(Error, Debug)]
#[error("cannot open {path}: code {code:#x}")]
pub struct Named {
    path: PathBuf,
    code: u32,
    #[source]
    cause: io::Error,
}

#[derive(Error, Debug)]
#[error("tuple {0} of {1:?}")]
pub struct Tuple(u8, &'static str, #[source] Option<io::Error>);

#[derive(Error, Debug)]
#[error(transparent)]
pub struct Transparent(#[from] io::Error);

/// Generic fields get their bounds inferred: `T: Display` for `{value}`,
/// `E: std::error::Error + 'static` for the source.
#[derive(Error, Debug)]
#[error("value {value} failed")]
pub struct Generic<T, E> {
    value: T,
    source: E,
}

#[derive(Error, Debug)]
pub enum Load {
    #[error("reading {} took {}ms", .path.display(), .millis)]
    Read {
        path: PathBuf,
        millis: u64,
        source: io::Error,
    },
    #[error("parse error")]
    Parse(#[from] std::num::ParseIntError),
    #[error("{0}")]
    Message(String),
    #[error(transparent)]
    Other(Box<dyn StdError + Send + Sync>),
    #[error("nested")]
    Nested(#[source] Named),
}

/// The Display texts of `error` and of each source below it.
fn chain(error: &dyn StdError) -> Vec<String> {
    let mut texts = vec![error.to_string()];
    let mut next = error.source();
    while let Some(e) = next {
        texts.push(e.to_string());
        next = e.source();
    }
    texts
}

fn expect(what: &str, error: &dyn StdError, texts: &[&str]) {
    let got = chain(error);
    if got != texts {
        eprintln!("{what}: expected {texts:?}, got {got:?}");
        std::process::exit(1);
    }
}

fn io(text: &str) -> io::Error {
    io::Error::new(io::ErrorKind::Other, text.to_string())
}

fn generic<T: Display + Debug, E: StdError + 'static>(value: T, source: E) -> Generic<T, E> {
    Generic { value, source }
}

fn main() {
    expect("unit", &Unit, &["unit failure"]);
    let named = Named {
        path: "/etc/x".into(),
        code: 255,
        cause: io("denied"),
    };
    expect(
        "named",
        &named,
        &["cannot open /etc/x: code 0xff", "denied"],
    );
    expect(
        "tuple with source",
        &Tuple(1, "a", Some(io("gone"))),
        &["tuple 1 of \"a\"", "gone"],
    );
    expect(
        "tuple without source",
        &Tuple(2, "b", None),
        &["tuple 2 of \"b\""],
    );
    let transparent: Transparent = io("inner").into();
    expect("transparent", &transparent, &["inner"]);
    expect(
        "generic",
        &generic(7, io("low")),
        &["value 7 failed", "low"],
    );

    let read = Load::Read {
        path: "a.toml".into(),
        millis: 3,
        source: io("eof"),
    };
    expect("enum named", &read, &["reading a.toml took 3ms", "eof"]);
    let parse: Load = "x".parse::<u8>().unwrap_err().into();
    expect(
        "enum from",
        &parse,
        &["parse error", "invalid digit found in string"],
    );
    expect("enum tuple", &Load::Message("plain".into()), &["plain"]);
    expect(
        "enum transparent",
        &Load::Other(Box::new(io("boxed"))),
        &["boxed"],
    );
    let nested = Load::Nested(Named {
        path: "p".into(),
        code: 1,
        cause: io("deep"),
    });
    expect(
        "enum nested",
        &nested,
        &["nested", "cannot open p: code 0x1", "deep"],
    );

    let converted: Result<(), Load> = (|| {
        let _: u8 = "300".parse()?;
        Ok(())
    })();
    match converted {
        Err(Load::Parse(_)) => {}
        other => {
            eprintln!("`?` did not convert through From: {other:?}");
            std::process::exit(1);
        }
    }
    println!(
        "ok: every shape behaves on {}",
        env!("KESTRIX_RUSTC_VERSION")
    );
}
