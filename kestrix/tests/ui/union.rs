use kestrix::Error;

#[derive(Error)]
#[repr(C)]
pub union U {
    pub a: u8,
}
