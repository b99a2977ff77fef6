# Board with an OZ51F20 (synthetic chip family, testdata/chips/Option/OZ51F20.ozd).
identity     = POMRA-51A
chip_id      = 0x7A1020
info_size    = 0x10
flash_size   = 0x4000
opt_saddr    = 0x4000
option_bytes = 00 03
code 3FFE    = 00 03        # configuration word read at the top of flash: not protected
vbg          = 50 40
xram_saddr   = 0x0000
xram_size    = 0x0100
eraser_size  = 0x200
lcd_addr     = 0x0400
lcd_size     = 0x20
