//! A small configuration loader whose errors are derived with kestrix.
//!
//! Run with: cargo run -p kestrix --example showcase

use kestrix::Error;
use std::error::Error as StdError;
use std::io;
use std::num::ParseIntError;
use std::path::PathBuf;

/// Reading one setting failed.
#[derive(Error, Debug)]
#[error("line {line}: invalid value for `{key}`")]
pub struct SettingError {
    line: usize,
    key: String,
    #[source]
    cause: ParseIntError,
}

/// Everything that can go wrong while loading a configuration.
#[derive(Error, Debug)]
pub enum ConfigError {
    #[error("cannot read {path}")]
    Read {
        path: PathBuf,
        #[source]
        cause: io::Error,
    },
    #[error("line {0}: expected `key = value`")]
    Syntax(usize),
    #[error("bad setting")]
    Setting(#[from] SettingError),
    #[error("missing required key {0:?}")]
    Missing(&'static str),
}

#[derive(Debug)]
pub struct Config {
    pub port: u16,
    pub workers: u16,
}

fn parse_setting(line: usize, key: &str, value: &str) -> Result<u16, SettingError> {
    value.trim().parse().map_err(|cause| SettingError {
        line,
        key: key.to_owned(),
        cause,
    })
}

fn parse(text: &str) -> Result<Config, ConfigError> {
    let (mut port, mut workers) = (None, None);
    for (index, line) in text.lines().enumerate() {
        let line_no = index + 1;
        if line.trim().is_empty() {
            continue;
        }
        let (key, value) = line.split_once('=').ok_or(ConfigError::Syntax(line_no))?;
        let key = key.trim();
        // `?` turns the SettingError into ConfigError::Setting through the
        // derived `From`.
        let value = parse_setting(line_no, key, value)?;
        match key {
            "port" => port = Some(value),
            "workers" => workers = Some(value),
            _ => {}
        }
    }
    Ok(Config {
        port: port.ok_or(ConfigError::Missing("port"))?,
        workers: workers.ok_or(ConfigError::Missing("workers"))?,
    })
}

fn load(path: &str) -> Result<Config, ConfigError> {
    let path = PathBuf::from(path);
    let text = std::fs::read_to_string(&path).map_err(|cause| ConfigError::Read { path, cause })?;
    parse(&text)
}

/// Prints an error and, indented below it, every source in its chain.
fn report(error: &dyn StdError) {
    println!("error: {error}");
    let mut next = error.source();
    while let Some(cause) = next {
        println!("  caused by: {cause}");
        next = cause.source();
    }
}

fn main() {
    match parse("port = 8080\nworkers = 4\n") {
        Ok(config) => println!("loaded: port {}, {} workers", config.port, config.workers),
        Err(e) => report(&e),
    }

    let inputs = [
        "port = 8080\nworkers = many\n",
        "port 8080\n",
        "port = 8080\n",
    ];
    for text in inputs {
        if let Err(e) = parse(text) {
            report(&e);
        }
    }

    if let Err(e) = load("/nonexistent/kestrix.conf") {
        report(&e);
    }
}
