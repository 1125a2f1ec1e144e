// Backtraces handed out through `provide`. This needs the generic member
// access API, which only nightly compilers offer; elsewhere the derive
// leaves `provide` out, and the same shapes must build and behave as
// errors without it.
// Run with: cargo +nightly test -p kestrix --test backtrace
#![cfg_attr(kestrix_provide, feature(error_generic_member_access))]
#![deny(warnings)]

/// Says, past the test harness's capture, that the tests did not run.
#[cfg(not(kestrix_provide))]
#[test]
fn skipped_without_a_nightly_compiler() {
    use std::io::Write as _;
    let _ = writeln!(
        std::io::stderr(),
        "SKIPPED: the provide tests need a nightly compiler (cargo +nightly test -p kestrix --test backtrace)"
    );
}

// Stable and beta: every backtrace shape builds (warning-free: the file
// denies warnings), and `From` still captures the backtrace.
#[cfg(not(kestrix_provide))]
mod without_provide {
    use kestrix::Error;
    use std::backtrace::{Backtrace, BacktraceStatus};
    use std::error::Error as _;

    #[derive(Error, Debug)]
    #[error("leaf")]
    pub struct Leaf;

    #[derive(Error, Debug)]
    #[error("by type")]
    pub struct ByType {
        #[from]
        source: Leaf,
        backtrace: Backtrace,
    }

    #[derive(Error, Debug)]
    #[error("optional {code}")]
    pub struct Optional {
        code: u8,
        #[backtrace]
        trace: Option<Backtrace>,
    }

    #[derive(Error, Debug)]
    pub enum Failure {
        #[error("converted")]
        Converted(#[from] Leaf, Backtrace),
        #[error("optional")]
        Optional {
            #[from]
            inner: ByType,
            #[backtrace]
            trace: Option<Backtrace>,
        },
        #[error("forwarding")]
        Forwarding {
            #[source]
            #[backtrace]
            inner: Optional,
        },
    }

    fn fail<E: From<Leaf>>() -> Result<(), E> {
        Err(Leaf)?;
        Ok(())
    }

    #[test]
    fn builds_and_captures_without_provide() {
        // Captured for real, not merely disabled, so the capture is seen.
        std::env::set_var("RUST_LIB_BACKTRACE", "1");

        let e: ByType = fail().unwrap_err();
        assert_eq!(e.backtrace.status(), BacktraceStatus::Captured);
        assert_eq!(e.source().unwrap().to_string(), "leaf");

        let e: Failure = fail().unwrap_err();
        match &e {
            Failure::Converted(_, bt) => assert_eq!(bt.status(), BacktraceStatus::Captured),
            other => panic!("converted into {other:?}"),
        }
        assert_eq!(e.to_string(), "converted");

        let inner: ByType = fail().unwrap_err();
        match Failure::from(inner) {
            Failure::Optional { trace, .. } => {
                assert_eq!(trace.unwrap().status(), BacktraceStatus::Captured)
            }
            other => panic!("converted into {other:?}"),
        }

        let e = Failure::Forwarding {
            inner: Optional {
                code: 7,
                trace: None,
            },
        };
        assert_eq!(e.source().unwrap().to_string(), "optional 7");
    }
}

#[cfg(kestrix_provide)]
#[allow(dead_code)]
#[macro_use]
mod common;

#[cfg(kestrix_provide)]
mod provide {
    use kestrix::Error;
    use std::backtrace::Backtrace;
    use std::error::{request_ref, Error as StdError};
    use std::ptr;

    /// Whether `error` hands out exactly this backtrace.
    fn provides(error: &dyn StdError, expected: &Backtrace) -> bool {
        request_ref::<Backtrace>(error).is_some_and(|bt| ptr::eq(bt, expected))
    }

    #[derive(Error, Debug)]
    #[error("leaf")]
    struct Leaf;

    #[derive(Error, Debug)]
    #[error("by type")]
    struct ByType {
        backtrace: Backtrace,
    }

    #[derive(Error, Debug)]
    #[error("by attribute")]
    struct ByAttribute {
        #[backtrace]
        trace: Backtrace,
    }

    #[derive(Error, Debug)]
    #[error("optional")]
    struct Optional {
        #[backtrace]
        trace: Option<Backtrace>,
    }

    #[test]
    fn struct_provides_its_own_backtrace() {
        let e = ByType {
            backtrace: Backtrace::capture(),
        };
        assert!(provides(&e, &e.backtrace));
        let e = ByAttribute {
            trace: Backtrace::capture(),
        };
        assert!(provides(&e, &e.trace));

        let e = Optional {
            trace: Some(Backtrace::capture()),
        };
        assert!(provides(&e, e.trace.as_ref().unwrap()));
        assert!(request_ref::<Backtrace>(&Optional { trace: None }).is_none());

        assert!(request_ref::<Backtrace>(&Leaf).is_none());
    }

    // `#[backtrace]` on the source: the source is asked for its backtrace.
    #[derive(Error, Debug)]
    #[error("forwarding")]
    struct Forwarding {
        #[source]
        #[backtrace]
        inner: ByType,
    }

    // A source and a backtrace of its own: the source is asked first, so the
    // backtrace closest to the fault wins; the own one serves when the source has
    // none.
    #[derive(Error, Debug)]
    #[error("both")]
    struct Both<E> {
        #[source]
        inner: E,
        backtrace: Backtrace,
    }

    #[derive(Error, Debug)]
    #[error("optional source")]
    struct OptionalSource {
        #[source]
        #[backtrace]
        inner: Option<ByType>,
    }

    #[test]
    fn struct_forwards_to_its_source() {
        let e = Forwarding {
            inner: ByType {
                backtrace: Backtrace::capture(),
            },
        };
        assert!(provides(&e, &e.inner.backtrace));

        let e = Both {
            inner: ByType {
                backtrace: Backtrace::capture(),
            },
            backtrace: Backtrace::capture(),
        };
        assert!(provides(&e, &e.inner.backtrace));
        let e = Both {
            inner: Leaf,
            backtrace: Backtrace::capture(),
        };
        assert!(provides(&e, &e.backtrace));

        let e = OptionalSource {
            inner: Some(ByType {
                backtrace: Backtrace::capture(),
            }),
        };
        assert!(provides(&e, &e.inner.as_ref().unwrap().backtrace));
        assert!(request_ref::<Backtrace>(&OptionalSource { inner: None }).is_none());
    }

    #[derive(Error, Debug)]
    #[error("converted")]
    struct Converted {
        #[from]
        inner: Leaf,
        backtrace: Backtrace,
    }

    #[derive(Error, Debug)]
    #[error("converted, optional")]
    struct ConvertedOptional {
        #[from]
        inner: Leaf,
        #[backtrace]
        backtrace: Option<Backtrace>,
    }

    #[derive(Error, Debug)]
    #[error("converted, forwarded")]
    struct ConvertedForwarded {
        #[from]
        #[backtrace]
        source: ByType,
    }

    // A from field that is also marked `#[source]`, beside a backtrace known by
    // its type alone; and a marked backtrace under another name.
    #[derive(Error, Debug)]
    #[error("converted, tuple")]
    struct ConvertedTuple(
        #[from]
        #[source]
        Leaf,
        std::backtrace::Backtrace,
    );

    #[derive(Error, Debug)]
    #[error("converted, marked")]
    struct ConvertedMarked {
        #[backtrace]
        trace: Backtrace,
        #[from]
        inner: Leaf,
    }

    fn fail<E: From<Leaf>>() -> Result<(), E> {
        Err(Leaf)?;
        Ok(())
    }

    #[test]
    fn from_captures_the_backtrace() {
        let e: Converted = fail().unwrap_err();
        assert!(provides(&e, &e.backtrace));

        let e: ConvertedTuple = fail().unwrap_err();
        assert!(provides(&e, &e.1));
        assert!(e.source().is_some());

        let e: ConvertedMarked = fail().unwrap_err();
        assert!(provides(&e, &e.trace));

        let e: ConvertedOptional = fail().unwrap_err();
        assert!(provides(&e, e.backtrace.as_ref().unwrap()));

        let e = ConvertedForwarded::from(ByType {
            backtrace: Backtrace::capture(),
        });
        assert!(provides(&e, &e.source.backtrace));
    }

    #[derive(Error, Debug)]
    enum Failure {
        #[error("own")]
        Own { backtrace: Backtrace },
        #[error("optional")]
        Optional(#[backtrace] Option<Backtrace>),
        #[error("forwarding")]
        Forwarding {
            #[source]
            #[backtrace]
            inner: ByType,
        },
        #[error("forwarding, optional")]
        ForwardingOptional(
            #[source]
            #[backtrace]
            Option<ByType>,
        ),
        #[error("source first")]
        SourceFirst {
            #[source]
            inner: ByType,
            backtrace: Backtrace,
        },
        #[error("converted")]
        Converted {
            #[from]
            inner: Leaf,
            backtrace: Backtrace,
        },
        #[error("none")]
        Nothing,
    }

    #[test]
    fn enum_provides_per_variant() {
        let e = Failure::Own {
            backtrace: Backtrace::capture(),
        };
        let Failure::Own { backtrace } = &e else {
            unreachable!()
        };
        assert!(provides(&e, backtrace));

        let e = Failure::Optional(Some(Backtrace::capture()));
        let Failure::Optional(Some(backtrace)) = &e else {
            unreachable!()
        };
        assert!(provides(&e, backtrace));
        assert!(request_ref::<Backtrace>(&Failure::Optional(None)).is_none());

        let e = Failure::Forwarding {
            inner: ByType {
                backtrace: Backtrace::capture(),
            },
        };
        let Failure::Forwarding { inner } = &e else {
            unreachable!()
        };
        assert!(provides(&e, &inner.backtrace));

        let e = Failure::ForwardingOptional(Some(ByType {
            backtrace: Backtrace::capture(),
        }));
        let Failure::ForwardingOptional(Some(inner)) = &e else {
            unreachable!()
        };
        assert!(provides(&e, &inner.backtrace));
        assert!(request_ref::<Backtrace>(&Failure::ForwardingOptional(None)).is_none());

        let e = Failure::SourceFirst {
            inner: ByType {
                backtrace: Backtrace::capture(),
            },
            backtrace: Backtrace::capture(),
        };
        let Failure::SourceFirst { inner, .. } = &e else {
            unreachable!()
        };
        assert!(provides(&e, &inner.backtrace));

        let e: Failure = fail().unwrap_err();
        let Failure::Converted { backtrace, .. } = &e else {
            unreachable!()
        };
        assert!(provides(&e, backtrace));

        assert!(request_ref::<Backtrace>(&Failure::Nothing).is_none());
    }

    // In an enum, `#[backtrace]` on a separate field means: provide this one and
    // leave the source alone.
    #[derive(Error, Debug)]
    enum Marked {
        #[error("marked")]
        V {
            #[source]
            inner: ByType,
            #[backtrace]
            own: Backtrace,
        },
    }

    #[test]
    fn enum_marked_backtrace_beats_the_source() {
        let e = Marked::V {
            inner: ByType {
                backtrace: Backtrace::capture(),
            },
            own: Backtrace::capture(),
        };
        let Marked::V { own, .. } = &e;
        assert!(provides(&e, own));
    }

    // Attributes written by a macro's caller, as fragments and as token trees:
    // `provide` and `From` resolve their own `self` and bindings all the same.
    meta_struct!(
        #[error("forwarding")]
        MetaForwarding {
            #[source]
            #[backtrace]
            inner: ByType
        }
    );
    meta_struct!(
        #[error("both")]
        MetaBoth(
            #[source]
            ByType,
            #[backtrace]
            Backtrace
        )
    );
    meta_struct!(#[error("optional")] MetaOptional { #[source] #[backtrace] inner: Option<ByType> });
    meta_struct!(
        #[error("converted")]
        MetaConverted(
            #[from]
            Leaf,
            #[backtrace]
            Backtrace
        )
    );
    tt_item!(
        #[error("forwarding")]
        struct TtForwarding {
            #[source]
            #[backtrace]
            inner: ByType,
        }
    );
    tt_item!(
        #[error("both")]
        struct TtBoth(#[source] ByType, #[backtrace] Backtrace);
    );
    tt_item!(
        #[error("optional")]
        struct TtOptional {
            #[source]
            #[backtrace]
            inner: Option<ByType>,
        }
    );
    tt_item!(
        #[error("converted")]
        struct TtConverted(#[from] Leaf, #[backtrace] Backtrace);
    );

    #[test]
    fn caller_attributes_on_structs_provide() {
        let by_type = || ByType {
            backtrace: Backtrace::capture(),
        };
        let e = MetaForwarding { inner: by_type() };
        assert!(provides(&e, &e.inner.backtrace));
        let e = TtForwarding { inner: by_type() };
        assert!(provides(&e, &e.inner.backtrace));

        let e = MetaBoth(by_type(), Backtrace::capture());
        assert!(provides(&e, &e.0.backtrace));
        let e = TtBoth(by_type(), Backtrace::capture());
        assert!(provides(&e, &e.0.backtrace));

        let e = MetaOptional {
            inner: Some(by_type()),
        };
        assert!(provides(&e, &e.inner.as_ref().unwrap().backtrace));
        assert!(request_ref::<Backtrace>(&MetaOptional { inner: None }).is_none());
        let e = TtOptional {
            inner: Some(by_type()),
        };
        assert!(provides(&e, &e.inner.as_ref().unwrap().backtrace));
        assert!(request_ref::<Backtrace>(&TtOptional { inner: None }).is_none());

        let e: MetaConverted = fail().unwrap_err();
        assert!(provides(&e, &e.1));
        assert_eq!(e.source().unwrap().to_string(), "leaf");
        let e: TtConverted = fail().unwrap_err();
        assert!(provides(&e, &e.1));
        assert_eq!(e.source().unwrap().to_string(), "leaf");
    }

    meta_enum!(MetaFailure {
        #[error("own")] Own(#[backtrace] Backtrace),
        #[error("forwarding")] Forwarding { #[source] #[backtrace] inner: Option<ByType> },
        #[error("source first")] SourceFirst { #[source] inner: ByType, backtrace: Backtrace },
        #[error("converted")] Converted(#[from] Leaf, Backtrace),
        #[error(transparent)] Transparent(ByType),
    });
    tt_item!(
        enum TtFailure {
            #[error("own")]
            Own(#[backtrace] Backtrace),
            #[error("forwarding")]
            Forwarding {
                #[source]
                #[backtrace]
                inner: Option<ByType>,
            },
            #[error("source first")]
            SourceFirst {
                #[source]
                inner: ByType,
                backtrace: Backtrace,
            },
            #[error("converted")]
            Converted(#[from] Leaf, Backtrace),
            #[error(transparent)]
            Transparent(ByType),
        }
    );

    // The same checks for both enums, which have the same variants.
    macro_rules! check_failure {
        ($e:ident) => {{
            let by_type = || ByType {
                backtrace: Backtrace::capture(),
            };
            let e = $e::Own(Backtrace::capture());
            let $e::Own(backtrace) = &e else {
                unreachable!()
            };
            assert!(provides(&e, backtrace));

            let e = $e::Forwarding {
                inner: Some(by_type()),
            };
            let $e::Forwarding { inner: Some(inner) } = &e else {
                unreachable!()
            };
            assert!(provides(&e, &inner.backtrace));
            assert!(request_ref::<Backtrace>(&$e::Forwarding { inner: None }).is_none());

            let e = $e::SourceFirst {
                inner: by_type(),
                backtrace: Backtrace::capture(),
            };
            let $e::SourceFirst { inner, .. } = &e else {
                unreachable!()
            };
            assert!(provides(&e, &inner.backtrace));

            let e: $e = fail().unwrap_err();
            let $e::Converted(_, backtrace) = &e else {
                unreachable!()
            };
            assert!(provides(&e, backtrace));
            assert_eq!(e.source().unwrap().to_string(), "leaf");

            let e = $e::Transparent(by_type());
            assert_eq!(e.to_string(), "by type");
            assert!(e.source().is_none());
        }};
    }

    #[test]
    fn caller_attributes_on_enums_provide() {
        check_failure!(MetaFailure);
        check_failure!(TtFailure);
    }

    // The shorthand with the format string and its arguments on different sides
    // of the macro, beside a backtrace: the display pattern and `provide` bind
    // the same fields.
    macro_rules! caller_message {
        ($name:ident, $msg:literal) => {
            #[derive(Error, Debug)]
            #[error($msg, .0)]
            struct $name(#[source] Leaf, Backtrace);
        };
    }

    macro_rules! caller_arguments {
        ($name:ident, $($args:tt)*) => {
            #[derive(Error, Debug)]
            enum $name {
                #[error("{} {inner}", $($args)*)]
                Wrapped {
                    #[from]
                    inner: Leaf,
                    #[backtrace]
                    trace: Backtrace,
                },
            }
        };
    }

    caller_message!(CallerMessage, "{} {0}");
    caller_arguments!(CallerArguments, .inner);

    #[test]
    fn shorthand_across_macro_sides_beside_a_backtrace() {
        let e = CallerMessage(Leaf, Backtrace::capture());
        assert_eq!(e.to_string(), "leaf leaf");
        assert!(provides(&e, &e.1));

        let e = CallerArguments::from(Leaf);
        assert_eq!(e.to_string(), "leaf leaf");
        let CallerArguments::Wrapped { trace, .. } = &e;
        assert!(provides(&e, trace));
        assert_eq!(e.source().unwrap().to_string(), "leaf");
    }
}
