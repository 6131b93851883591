<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>zantu::Messages</name>
    <message>
        <source>To work without the programmer board, choose &quot;模拟编程器&quot; (the simulated board) in the 端口 menu.</source>
        <translation>To work without the programmer board, choose &quot;Simulated Board&quot; in the Port menu.</translation>
    </message>
</context>
<context>
    <name>zantu::OperationFrame</name>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>停止当前操作 (Esc)</source>
        <translation>Stop the current operation (Esc)</translation>
    </message>
    <message>
        <source>正在操作芯片。关闭窗口会让操作在下一个安全点停止，芯片可能只被部分编程。

停止操作并关闭窗口吗？</source>
        <translation>An operation is running on the chip. Closing the window stops it at its next safe point, and the chip may be left partly programmed.

Stop the operation and close the window?</translation>
    </message>
    <message>
        <source>关闭Zantu</source>
        <translation>Close Zantu</translation>
    </message>
</context>
<context>
    <name>zantu::TfrmAbout</name>
    <message>
        <source>关于ZantuV%1</source>
        <translation>About Zantu V%1</translation>
    </message>
    <message>
        <source>ATMEL 89 系统 Flash 编程器</source>
        <translation>ATMEL 89 Series Flash Programmer</translation>
    </message>
</context>
<context>
    <name>zantu::TfrmBatch</name>
    <message>
        <source>批量编程</source>
        <translation>Batch Program</translation>
    </message>
    <message>
        <source>浏览...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>记录文件(&amp;L):</source>
        <translation>&amp;Log file:</translation>
    </message>
    <message>
        <source>每片芯片的序列号：地址:字节数:起始值[:步长][:le|be|bcd]，如 0x7FF0:2:1000</source>
        <translation>A serial number for each chip: ADDR:WIDTH:START[:STEP][:le|be|bcd], as 0x7FF0:2:1000</translation>
    </message>
    <message>
        <source>序列号(&amp;N):</source>
        <translation>Serial &amp;number:</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>加密位:</source>
        <translation>Lock bits:</translation>
    </message>
    <message>
        <source>下一片</source>
        <translation>Next Chip</translation>
    </message>
    <message>
        <source>把下一片芯片放入插座，然后按回车</source>
        <translation>Put the next chip in the socket, then press Enter</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>停止当前芯片 (Esc)</source>
        <translation>Stop the current chip (Esc)</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>芯片</source>
        <translation>Chip</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>时间(秒)</source>
        <translation>Time (s)</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial</translation>
    </message>
    <message>
        <source>校验和</source>
        <translation>Checksum</translation>
    </message>
    <message>
        <source>报告</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>批量编程记录文件</source>
        <translation>Batch Log File</translation>
    </message>
    <message>
        <source>序列号需要记录文件：下一个序列号保存在记录文件旁边。</source>
        <translation>A serial number needs a log file: the next serial is kept beside the log.</translation>
    </message>
    <message>
        <source>已编程</source>
        <translation>Programmed</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>编程中</source>
        <translation>Programming</translation>
    </message>
</context>
<context>
    <name>zantu::TfrmEditBuffer</name>
    <message>
        <source>编辑缓冲区</source>
        <translation>Edit Buffer</translation>
    </message>
    <message>
        <source>地址 :</source>
        <translation>Address :</translation>
    </message>
    <message>
        <source>数据 :</source>
        <translation>Data :</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>zantu::TfrmFillBuffer</name>
    <message>
        <source>填充缓冲区</source>
        <translation>Fill Buffer</translation>
    </message>
    <message>
        <source>开始地址 :</source>
        <translation>Start :</translation>
    </message>
    <message>
        <source>结束地址 :</source>
        <translation>End :</translation>
    </message>
    <message>
        <source>数据 :</source>
        <translation>Data :</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>zantu::TfrmMain</name>
    <message>
        <source>Reload (重载) loads the file again once it is available.</source>
        <translation>Reload loads the file again once it is available.</translation>
    </message>
    <message>
        <source>模拟编程器</source>
        <translation>Simulated Board</translation>
    </message>
    <message>
        <source>Zantu Flash 编程器</source>
        <translation>Zantu Flash Programmer</translation>
    </message>
    <message>
        <source>打开Hex文件</source>
        <translation>Open Hex File</translation>
    </message>
    <message>
        <source>保存Hex文件</source>
        <translation>Save Hex File</translation>
    </message>
    <message>
        <source>关于Zantu</source>
        <translation>About Zantu</translation>
    </message>
    <message>
        <source>芯片类型</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>选择芯片类型</source>
        <translation>Select the device type</translation>
    </message>
    <message>
        <source>程序存储器</source>
        <translation>Program Memory</translation>
    </message>
    <message>
        <source>缓冲内存容量(Hex)</source>
        <translation>Buffer contents (Hex)</translation>
    </message>
    <message>
        <source> 加密位 </source>
        <translation> Lock Bits </translation>
    </message>
    <message>
        <source> 加密位-1</source>
        <translation> Lock Bit 1</translation>
    </message>
    <message>
        <source> 加密位-2</source>
        <translation> Lock Bit 2</translation>
    </message>
    <message>
        <source> 加密位-3</source>
        <translation> Lock Bit 3</translation>
    </message>
    <message>
        <source> ISP熔丝</source>
        <translation> ISP Fuse</translation>
    </message>
    <message>
        <source>校验和</source>
        <translation>Checksum</translation>
    </message>
    <message>
        <source>缓冲区校验和(Hex)</source>
        <translation>Buffer checksum (Hex)</translation>
    </message>
    <message>
        <source>读芯片&amp;R</source>
        <translation>&amp;Read Chip</translation>
    </message>
    <message>
        <source>读芯片</source>
        <translation>Read the chip into the buffer</translation>
    </message>
    <message>
        <source>写芯片&amp;W</source>
        <translation>&amp;Write Chip</translation>
    </message>
    <message>
        <source>写芯片</source>
        <translation>Erase, program and verify the chip</translation>
    </message>
    <message>
        <source>校验&amp;V</source>
        <translation>&amp;Verify</translation>
    </message>
    <message>
        <source>芯片内容和缓冲区内容进行校验</source>
        <translation>Compare the chip with the buffer</translation>
    </message>
    <message>
        <source>文件&amp;O</source>
        <translation>&amp;Open File</translation>
    </message>
    <message>
        <source>查空&amp;B</source>
        <translation>&amp;Blank Check</translation>
    </message>
    <message>
        <source>空片检查</source>
        <translation>Check that the chip is erased</translation>
    </message>
    <message>
        <source>识别&amp;S</source>
        <translation>&amp;Signature</translation>
    </message>
    <message>
        <source>读芯片识别特征字</source>
        <translation>Read the chip&apos;s signature bytes</translation>
    </message>
    <message>
        <source>加密</source>
        <translation>Lock Bits</translation>
    </message>
    <message>
        <source>写加密位</source>
        <translation>Write the chosen lock bits</translation>
    </message>
    <message>
        <source>重载&amp;D</source>
        <translation>Reloa&amp;d</translation>
    </message>
    <message>
        <source>重新装载当前的Hex文件</source>
        <translation>Load the current Hex file again</translation>
    </message>
    <message>
        <source>文件&amp;F</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>打开Hex文件&amp;O</source>
        <translation>&amp;Open Hex File</translation>
    </message>
    <message>
        <source>保存Hex文件&amp;S</source>
        <translation>&amp;Save Hex File</translation>
    </message>
    <message>
        <source>退出&amp;X</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>编辑&amp;E</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>清空缓冲区&amp;B</source>
        <translation>Clear &amp;Buffer</translation>
    </message>
    <message>
        <source>编辑缓冲区&amp;D</source>
        <translation>E&amp;dit Buffer</translation>
    </message>
    <message>
        <source>填充缓冲区&amp;F</source>
        <translation>&amp;Fill Buffer</translation>
    </message>
    <message>
        <source>端口&amp;P</source>
        <translation>&amp;Port</translation>
    </message>
    <message>
        <source>帮助&amp;H</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>关于&amp;A</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>调节电压</source>
        <translation>Set Voltages</translation>
    </message>
    <message>
        <source>识别特征字&amp;G</source>
        <translation>Si&amp;gnature Table</translation>
    </message>
    <message>
        <source>缓冲区中的数据（来自读芯片、编辑或填充）尚未保存。
保存到文件吗？</source>
        <translation>The buffer holds data from a chip read, an edit or a fill that has not been saved.
Save it to a file?</translation>
    </message>
    <message>
        <source>芯片应答为 %1，是否选择 %1？</source>
        <translation>The chip answers as %1. Select %1?</translation>
    </message>
    <message>
        <source>插座中没有芯片应答：芯片的特征字读出全为 FF（或全为 00）。空插座或没有连接编程器时读出的也是 FF，并不说明芯片是空的。请检查芯片是否插好，芯片类型是否选对。</source>
        <translation>No chip answers in the socket: its signature reads all FF (or all 00). An empty socket, or no board at all, reads FF too, which does not make a chip blank. Is a chip seated, and is the right device chosen?</translation>
    </message>
    <message>
        <source>PC 定时器的通道 2 不计数（这台电脑可能关掉了它的时钟）。本次操作的脉冲和等待都改用系统的单调时钟计时，不会偏短。</source>
        <translation>Channel 2 of the PC&apos;s interval timer does not count (this PC may have its clock gated off). This run&apos;s pulses and waits are timed on the monotonic clock instead, which never makes one short.</translation>
    </message>
    <message>
        <source>PC 定时器的通道 2 以 %1 Hz 计数，与标称的 1193182 Hz 相差 %2 %。本次操作的脉冲和等待都改用系统的单调时钟计时，不会偏短。</source>
        <translation>Channel 2 of the PC&apos;s interval timer counts at %1 Hz, %2 % away from its nominal 1193182 Hz. This run&apos;s pulses and waits are timed on the monotonic clock instead, which never makes one short.</translation>
    </message>
    <message>
        <source>批量编程&amp;B</source>
        <translation>&amp;Batch Program</translation>
    </message>
</context>
<context>
    <name>zantu::TfrmSignature</name>
    <message>
        <source>芯片特征字信息</source>
        <translation>Device Signatures</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>zantu::TfrmSplash</name>
    <message>
        <source>ATMEL 89 系列 Flash 编程器</source>
        <translation>ATMEL 89 Series Flash Programmer</translation>
    </message>
    <message>
        <source>版本 %1 汉化版</source>
        <translation>Version %1</translation>
    </message>
</context>
<context>
    <name>zantu::TfrmVoltSet</name>
    <message>
        <source>电压设置</source>
        <translation>Voltage Setting</translation>
    </message>
    <message>
        <source>VCC设置</source>
        <translation>VCC Setting</translation>
    </message>
    <message>
        <source>VPP设置</source>
        <translation>VPP Setting</translation>
    </message>
</context>
</TS>
