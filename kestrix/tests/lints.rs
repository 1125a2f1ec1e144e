#![deny(warnings)]
// Lints that crates commonly deny must stay silent on the generated code,
// including for deprecated fields and variants.
#![deny(
    unused_qualifications,
    unused_results,
    rust_2018_idioms,
    single_use_lifetimes,
    unused_lifetimes,
    trivial_casts,
    unreachable_pub,
    unsafe_code
)]

use kestrix::Error;
use std::error::Error as StdError;
use std::io;

#[derive(Error, Debug)]
#[error("code {code}, {}", .code)]
struct DeprecatedField {
    #[deprecated]
    code: u8,
    #[source]
    cause: io::Error,
}

#[derive(Error, Debug)]
enum DeprecatedVariant<T> {
    #[deprecated]
    #[error("old {0}")]
    Old(T),
    #[error(transparent)]
    Io(#[from] io::Error),
    #[error("optional")]
    Optional {
        #[source]
        cause: Option<DeprecatedField>,
    },
}

#[derive(Error, Debug)]
#[error("borrowed {name}")]
struct Borrowed<'a> {
    name: &'a str,
}

#[test]
#[allow(deprecated)]
fn strict_lints_are_silent() {
    let e = DeprecatedField {
        code: 4,
        cause: io::Error::other("x"),
    };
    assert_eq!(e.to_string(), "code 4, 4");
    assert!(e.source().is_some());

    let cases: [DeprecatedVariant<u8>; 3] = [
        DeprecatedVariant::Old(1),
        DeprecatedVariant::from(io::Error::other("io")),
        DeprecatedVariant::Optional { cause: None },
    ];
    let messages: Vec<String> = cases.iter().map(ToString::to_string).collect();
    assert_eq!(messages, ["old 1", "io", "optional"]);

    assert_eq!(Borrowed { name: "n" }.to_string(), "borrowed n");
}
