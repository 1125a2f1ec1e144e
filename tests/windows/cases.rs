// Items for the engine driver (tests/windows/driver.cpp): accepted ones of
// every shape, then one of each diagnostic the derive gives.
#[derive(Error, Debug)]
#[error("cannot read {path}: {0}", .code)]
pub struct Read<'a, T: Clone> where T: Default {
    path: &'a str,
    code: T,
    #[source]
    cause: Option<Box<dyn std::error::Error + Send + Sync + 'static>>,
}
// ----
#[derive(Error, Debug)]
pub enum Load<E> {
    #[error("io")]
    Io(#[from] std::io::Error, std::backtrace::Backtrace),
    #[error(transparent)]
    Other(E),
    #[error("{r#type:?} at {}", .1)]
    Named { r#type: u8, #[backtrace] trace: Option<std::backtrace::Backtrace> },
}
// ----
// union as errors are not supported
#[derive(Error, Debug)]
#[derive(Error)] union U { a: u8 }
// ----
// unexpected token in attribute
#[derive(Error, Debug)]
struct E { #[source(x)] a: std::io::Error }
// ----
// expected attribute arguments in parentheses: #[error(...)]
#[derive(Error, Debug)]
#[error] struct E;
// ----
// expected parentheses: #[error(...)]
#[derive(Error, Debug)]
#[error = "x"] struct E;
// ----
// expected string literal or `transparent`
#[derive(Error, Debug)]
#[error(42)] struct E;
// ----
// unexpected end of input, expected string literal or `transparent`
#[derive(Error, Debug)]
#[error()] struct E;
// ----
// unexpected token
#[derive(Error, Debug)]
#[error(transparent, "x")] struct E(std::io::Error);
// ----
// duplicate #[error(transparent)] attribute
#[derive(Error, Debug)]
#[error(transparent)] #[error(transparent)] struct E(std::io::Error);
// ----
// only one #[error(...)] attribute is allowed
#[derive(Error, Debug)]
#[error("a")] #[error("b")] struct E;
// ----
// duplicate #[source] attribute
#[derive(Error, Debug)]
struct E { #[source] a: A, #[source] b: B }
// ----
// duplicate #[backtrace] attribute
#[derive(Error, Debug)]
struct E { #[backtrace] #[backtrace] bt: Backtrace }
// ----
// duplicate #[from] attribute
#[derive(Error, Debug)]
enum E { #[error("x")] A(#[from] A, #[from] B) }
// ----
// expected unsuffixed integer
#[derive(Error, Debug)]
#[error("{}", .0u8)] struct E(u8);
// ----
// number too large to fit in target type
#[derive(Error, Debug)]
#[error("{}", .99999999999)] struct E(u8);
// ----
// not expected here; the #[from] attribute belongs on a specific field
#[derive(Error, Debug)]
#[error("x")] #[from] struct E(std::io::Error);
// ----
// not expected here; the #[source] attribute belongs on a specific field
#[derive(Error, Debug)]
enum E { #[error("x")] #[source] A(std::io::Error) }
// ----
// not expected here; the #[backtrace] attribute belongs on a specific field
#[derive(Error, Debug)]
#[backtrace] enum E { #[error("x")] A }
// ----
// cannot have both #[error(transparent)] and a display attribute
#[derive(Error, Debug)]
#[error("x")] enum E { #[error(transparent)] A(std::io::Error) }
// ----
// #[error(transparent)] requires exactly one field
#[derive(Error, Debug)]
#[error(transparent)] struct E(A, B);
// ----
// transparent error struct can't contain #[source]
#[derive(Error, Debug)]
#[error(transparent)] struct E(#[source] std::io::Error);
// ----
// transparent variant can't contain #[source]
#[derive(Error, Debug)]
enum E { #[error(transparent)] A(#[source] std::io::Error) }
// ----
// not expected here; the #[error(...)] attribute belongs on top of a struct or an enum variant
#[derive(Error, Debug)]
#[error("x")] struct E { #[error("a")] a: u8 }
// ----
// #[error(transparent)] needs to go outside the enum or struct, not on an individual field
#[derive(Error, Debug)]
#[error("x")] struct E(#[error(transparent)] std::io::Error);
// ----
// #[from] is only supported on the source field, not any other field
#[derive(Error, Debug)]
#[error("x")] struct E { #[source] a: A, #[from] b: B }
// ----
// deriving From requires no fields other than source and backtrace
#[derive(Error, Debug)]
#[error("x")] struct E { #[from] a: std::io::Error, code: u8 }
// ----
// non-static lifetimes are not allowed in the source of an error, because std::error::Error requires the source is dyn Error + 'static
#[derive(Error, Debug)]
#[error("x")] struct E<'a>(#[source] &'a std::io::Error);
// ----
// missing #[error("...")] display attribute
#[derive(Error, Debug)]
enum E { #[error("a")] A, B }
// ----
// cannot derive From because another variant has the same source type
#[derive(Error, Debug)]
enum E { #[error("a")] A(#[from] std::io::Error), #[error("b")] B(#[from] std::io::Error) }
// ----
// suffixes on string literals are invalid
#[derive(Error, Debug)]
#[error("x"suffix)]
struct E;
// ----
// nesting too deep: kestrix reads at most 256 levels
#[derive(Error, Debug)]
struct E(Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<Option<u8>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>);
