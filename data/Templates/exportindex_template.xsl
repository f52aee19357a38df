<?xml version="1.0" encoding="UTF-8"?>
<!-- Base of the generated custom export index pages; the placeholders are filled in by the program. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes" doctype-public="-//W3C//DTD HTML 4.01 Transitional//EN"/>
  <xsl:param name="details" select="false()"/>
  <xsl:param name="absolutelinks" select="false()"/>
  <xsl:param name="thumbnails" select="false()"/>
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
            <xsl:if test="$thumbnails"><th class="header">&#160;</th></xsl:if>
<HEADERDATA/>
            <xsl:if test="$details"><th class="header">&#160;</th></xsl:if>
          </tr>
          <xsl:for-each select="/bookinfo/booklist/book">
            <tr>
              <xsl:if test="$shading='Yes' and position() mod 2 = 0"><xsl:attribute name="class">shade</xsl:attribute></xsl:if>
              <xsl:if test="$thumbnails">
                <td class="value"><xsl:if test="coverfront!=''"><img src="images/{id}t.jpg" alt=""/></xsl:if></td>
              </xsl:if>
<BODYDATA/>
              <xsl:if test="$details"><td class="value"><a href="details/{id}.html">Details</a></td></xsl:if>
            </tr>
          </xsl:for-each>
        </table>
      </body>
    </html>
  </xsl:template>

  <!-- A credited person, linked to their web page when there is one. -->
  <xsl:template match="person">
    <xsl:choose>
      <!-- Only web and mail addresses become links. -->
      <xsl:when test="starts-with(translate(url, 'HTPSMAILO', 'htpsmailo'), 'http://') or starts-with(translate(url, 'HTPSMAILO', 'htpsmailo'), 'https://') or starts-with(translate(url, 'HTPSMAILO', 'htpsmailo'), 'mailto:')"><a href="{url}"><xsl:value-of select="displayname"/></a></xsl:when>
      <xsl:otherwise><xsl:value-of select="displayname"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
