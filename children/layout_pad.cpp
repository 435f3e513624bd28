// Unused code linked ahead of the kernels, QVX_LAYOUT_PAD bytes of it, for the layout
// measurement only: it moves every kernel by that much without changing one of them.
#define QVX_PAD_TEXT_(N) #N
#define QVX_PAD_TEXT(N) QVX_PAD_TEXT_(N)
__asm__(".pushsection .text\n.skip " QVX_PAD_TEXT(QVX_LAYOUT_PAD) ", 0xc3\n.popsection\n");
