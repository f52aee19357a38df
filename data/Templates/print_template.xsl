<?xml version="1.0" encoding="UTF-8"?>
<!-- Base of the generated custom print lists; the placeholders are filled in by the program. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no"/>
  <xsl:variable name="showdate"><SHOWREPORTDATE/></xsl:variable>
  <xsl:variable name="shading"><SHOWROWSHADING/></xsl:variable>

  <xsl:template match="/">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title><REPORTHEADER/></title>
        <link rel="stylesheet" type="text/css" href="<STYLESHEET/>"/>
      </head>
      <body>
        <h1><REPORTHEADER/></h1>
        <xsl:if test="$showdate='Yes'"><div class="reportdate"><xsl:value-of select="/bookinfo/@creationdate"/></div></xsl:if>
        <br/>
        <table class="list" width="100%" cellspacing="0" cellpadding="4">
          <tr>
<HEADERDATA/>
          </tr>
          <xsl:for-each select="/bookinfo/booklist/book">
            <tr>
              <xsl:if test="$shading='Yes' and position() mod 2 = 0"><xsl:attribute name="class">shade</xsl:attribute><xsl:attribute name="bgcolor">#f5efe4</xsl:attribute></xsl:if>
<BODYDATA/>
            </tr>
          </xsl:for-each>
        </table>
      </body>
    </html>
  </xsl:template>

  <!-- Credits outside printing are written through this template. -->
  <xsl:template match="person">
    <xsl:value-of select="displayname"/>
  </xsl:template>
</xsl:stylesheet>
