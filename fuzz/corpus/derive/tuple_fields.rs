#[derive(Error, Debug)]
#[error("line {0}, column {1}: {2:?} {r#type}", r#type = self.3)]
pub(crate) struct Position(pub u32, pub u32, String, #[source] Option<Box<dyn Error + 'static>>);
